// Our side of the parsing floor: every mail of an mbox (or of an EML folder) through the mail model,
// as a conversion reads it (header map and body lines), with no extraction and no CSV. Prints the
// counts so that the work cannot be optimised away. bench/run sets it beside the GMime program.
//
// Usage: bench_mailparse MAILBOX|EMLFOLDER
#include "TBasicMail.h"
#include "TEMLParser.h"
#include "TThunderbirdParser.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MAILBOX|EMLFOLDER\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<TBasicMailParser> source;
    if (QFileInfo(path).isDir())
        source = std::make_unique<TEMLParser>(path, TParseOption{});
    else
        source = std::make_unique<TThunderbirdParser>(path, TParseOption{});
    long long mails = 0, failed = 0, headerChars = 0, bodyChars = 0;
    try {
        const int count = source->GetCount();
        for (int i = 0; i < count; ++i) {
            try {
                std::unique_ptr<TBasicMail> mail = source->CreateMail(i, QString());
                for (const auto& [name, values] : mail->GetHeaderMapWithAttachedFileNames())
                    for (const QString& v : values)
                        headerChars += name.size() + v.size();
                for (const QString& line : mail->GetBody())
                    bodyChars += line.size() + 2;
                ++mails;
            } catch (const std::exception&) {
                ++failed;
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_mailparse: %s\n", e.what());
        return 1;
    }
    std::printf("mails=%lld failed=%lld header_chars=%lld body_chars=%lld\n", mails, failed, headerChars,
                bodyChars);
    return failed ? 1 : 0;
}
