#pragma once
// The version information of the running program (product name, file version, legal notice...).
#include "VersionTable.h"

#include <QString>

class TkAppInfo {
public:
    // Reads the build's version table. Raises Exception "バージョン情報を取得できません" when
    // the table is empty.
    TkAppInfo();
    explicit TkAppInfo(const Platform::VersionTable& table);
    virtual ~TkAppInfo() = default;

    // The value of the key at index (0 "Comments" ... 10 "ProductVersion"); empty for a key the
    // table lacks or an index outside the keys.
    QString GetValue(int index) const;

    static QString KeyName(int index);

private:
    Platform::VersionTable table_;
};
