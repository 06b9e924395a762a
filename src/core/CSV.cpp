#include "CSV.h"

#include "Exceptions.h"
#include "StringList.h"
#include "UtilityCommon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace Csv {

namespace {

const QString kLF = QStringLiteral("\n");
const QString kCRLF = QStringLiteral("\r\n");
constexpr QChar kQuote = u'"';

QString CleanCell(const QString& cell, const QString& linefeedCode) {
    QString s = Utility::Common::TStringUtils::TrimNullText(cell);
    if (s.contains(u'\r')) {
        s.replace(kCRLF, kLF);
        s.replace(u'\r', u'\n');
    }
    if (linefeedCode != kLF && s.contains(u'\n'))
        s.replace(kLF, linefeedCode);
    return s;
}

QString Quoted(const QString& s) {
    QString out;
    out.reserve(s.size() + 2);
    out += kQuote;
    for (QChar c : s) {
        if (c == kQuote)
            out += kQuote;
        out += c;
    }
    out += kQuote;
    return out;
}

} // namespace

// ---- TCsvUtility

QString TCsvUtility::RowToText(const TCells& Cells, const QString& LinefeedCode,
                               TCellQuotation CellQuotation) {
    QStringList cleaned;
    cleaned.reserve(static_cast<qsizetype>(Cells.size()));
    for (const QString& cell : Cells)
        cleaned.append(CleanCell(cell, LinefeedCode));
    switch (CellQuotation) {
    case cqAll:
        return CommaTextAllQuote(cleaned);
    case cqBlank:
        return CommaTextBlankQuote(cleaned);
    case cqNone:
        return CommaTextNonQuote(cleaned);
    case cqDefault:
        break;
    }
    return Platform::CommaText(cleaned);
}

QString TCsvUtility::CommaTextAllQuote(const QStringList& Strings) {
    QString out;
    for (qsizetype i = 0; i < Strings.size(); ++i) {
        if (i > 0)
            out += u',';
        out += Quoted(Strings[i]);
    }
    return out;
}

QString TCsvUtility::CommaTextBlankQuote(const QStringList& Strings) {
    QString out;
    for (qsizetype i = 0; i < Strings.size(); ++i) {
        if (i > 0)
            out += u',';
        if (!Strings[i].isEmpty())
            out += Quoted(Strings[i]);
    }
    return out;
}

QString TCsvUtility::CommaTextNonQuote(const QStringList& Strings) {
    return Strings.join(u',');
}

QString TCsvUtility::GetColName(int Index) {
    if (Index < 0 || Index >= MAX_COL_COUNT)
        return QString();
    // Bijective base 26: A..Z, AA..ZZ, AAA..XFD. Cheap enough that no cache is needed.
    QChar letters[4];
    int n = 0;
    for (int v = Index + 1; v > 0; v = (v - 1) / 26)
        letters[n++] = QChar(u'A' + (v - 1) % 26);
    QString name;
    for (int i = n - 1; i >= 0; --i)
        name += letters[i];
    return name;
}

// ---- TCsvSaveFile

TCsvSaveFile::TCsvSaveFile(const QString& FileName, const QString& LinefeedCode, uint16_t CodePage,
                           TCsvUtility::TCellQuotation CellQuotation)
    : FFileName(FileName), FLinefeedCode(LinefeedCode), FCodePage(CodePage), FCellQuotation(CellQuotation) {}

TCsvSaveFile::~TCsvSaveFile() {
    Close();
}

QString TCsvSaveFile::BackupFileName(const QString& FileName) {
    const QFileInfo info(FileName);
    const QString suffix = info.suffix();
    QString base = FileName;
    if (!suffix.isEmpty() && suffix != QLatin1String("bak"))
        base.chop(suffix.size() + 1);
    return base + QStringLiteral(".bak");
}

bool TCsvSaveFile::Backup() {
    const QFileInfo info(FFileName);
    if (!info.exists() || info.isDir())
        return true;
    // The old backup is replaced only once the whole copy is written.
    QFile source(FFileName);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    QSaveFile target(BackupFileName(FFileName));
    if (!target.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (target.write(chunk) != chunk.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

bool TCsvSaveFile::Open(bool IsNew) {
    Close();
    FIsNewFile = true;
    FFailed = false;
    FGoodSize = 0;
    if (IsNew || !QFile::exists(FFileName)) {
        auto file = std::make_unique<QSaveFile>(FFileName);
        // A file in a folder we may not create files in is still written, in place.
        file->setDirectWriteFallback(true);
        if (!file->open(QIODevice::WriteOnly))
            return false;
        FFileStream = std::move(file);
        WritePreamble();
        return !FFailed;
    }
    auto file = std::make_unique<QFile>(FFileName);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        return false;
    const qint64 end = file->size();
    if (!file->seek(end))
        return false;
    FGoodSize = end;
    if (end != 0)
        FIsNewFile = false;
    FFileStream = std::move(file);
    return true;
}

bool TCsvSaveFile::WriteFirstLine(bool FileIsNew, bool FirstLineIsRowName, bool WriteRowName) {
    if (!FirstLineIsRowName)
        return true;
    return FileIsNew ? WriteRowName : false;
}

void TCsvSaveFile::WritePreamble() {
    if (!FFileStream || FFileStream->pos() != 0)
        return;
    QByteArray preamble;
    try {
        preamble = Utility::Common::TCodePage::GetPreamble(FCodePage);
    } catch (const Exception&) {
        return;
    }
    if (!preamble.isEmpty())
        Write(preamble);
}

bool TCsvSaveFile::Write(const TRows& Rows, bool FirstLineIsRowName, bool WriteRowName) {
    const size_t start = WriteFirstLine(FIsNewFile, FirstLineIsRowName, WriteRowName) ? 0 : 1;
    for (size_t i = start; i < Rows.size(); ++i) {
        if (!Write(Rows[i]))
            return false;
    }
    return true;
}

bool TCsvSaveFile::Write(const TCells& Cells) {
    return Write(TCsvUtility::RowToText(Cells, FLinefeedCode, FCellQuotation) + kCRLF);
}

bool TCsvSaveFile::Write(const QStringList& Strings) {
    return Write(TCells(Strings.cbegin(), Strings.cend()));
}

bool TCsvSaveFile::Write(const QString& Text) {
    QByteArray bytes;
    try {
        bytes = Utility::Common::TStringUtils::UnicodeToAnsi(Text, FCodePage);
    } catch (const Exception&) {
        FFailed = true;
        return false;
    }
    return Write(bytes);
}

bool TCsvSaveFile::Write(const QByteArray& Bytes) {
    if (!FFileStream || FFailed)
        return false;
    if (FFileStream->write(Bytes) != Bytes.size()) {
        FFailed = true;
        // Appending: drop the part of the row that did get written.
        if (auto* file = qobject_cast<QFile*>(FFileStream.get()))
            file->resize(FGoodSize);
        return false;
    }
    if (qobject_cast<QFile*>(FFileStream.get()))
        FGoodSize += Bytes.size();
    return true;
}

bool TCsvSaveFile::Close() {
    if (!FFileStream)
        return !FFailed;
    bool ok = !FFailed;
    if (auto* save = qobject_cast<QSaveFile*>(FFileStream.get())) {
        if (ok)
            ok = save->commit();
        else
            save->cancelWriting();
    } else {
        FFileStream->close();
    }
    FFileStream.reset();
    if (!ok)
        FFailed = true;
    return ok;
}

} // namespace Csv
