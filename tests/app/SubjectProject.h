#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// A project of one header column, "Subject:", over a mail source of the given kind; further sections
// may be appended.
inline QByteArray SubjectProject(int mailType, const QString& location) {
    return "[EML]\r\nPARAM=1\r\nMAILTYPE=" + QByteArray::number(mailType) +
           "\r\nDIRECTORY=" + QFile::encodeName(location) +
           "\r\n[PARAM_0]\r\nPARAM_KEY=" + QByteArray("Subject:").toBase64() +
           "\r\nFIELD_NAME=" + QStringLiteral("件名").toUtf8().toBase64() +
           "\r\nPARAM_ROW_TYPE=1\r\nPARAM_POS_TYPE=1\r\nPARAM_ORDER=0\r\nFIELD_ORDER=0\r\n"
           "[FORM_CONVERT]\r\nCsvFileWriteColumn=1\r\n[SYSTEM]\r\nVERSION=7\r\n";
}
