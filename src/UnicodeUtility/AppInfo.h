#pragma once
// The version information of the running program, by the keys of a version resource.
#include <QString>

class TAppInfo {
public:
    enum TVerResourceKey {
        vrComments,
        vrCompanyName,
        vrFileDescription,
        vrFileVersion,
        vrInternalName,
        vrLegalCopyright,
        vrLegalTrademarks,
        vrOriginalFilename,
        vrPrivateBuild,
        vrProductName,
        vrProductVersion,
        vrSpecialBuild,
    };

    // The key's text; empty when the build has no version table or the table lacks the key.
    static QString GetVersionInfo(TVerResourceKey KeyWord);
    static QString KeyName(TVerResourceKey KeyWord);
};
