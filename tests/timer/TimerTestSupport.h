#pragma once
// What the scheduler's tests share: the widget application, and copies of the example project with
// its mails in a temporary folder.
#include "TSettingFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

// One QApplication for the whole test program; windows and the POP3 client's waits need it.
inline void EnsureApplication() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "timer_tests";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
}

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A folder with copies of the example project, each over its own copy of the sample mails.
class TOrdersFolder {
public:
    TOrdersFolder() {
        // The settings and the documents folder of the run stay inside the test's folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Path("config")));
        qputenv("HOME", QFile::encodeName(dir_.path()));
        qputenv("KELTRA_CREDENTIAL_STORE", "file");
        // The run lock lives under HOME, so tests running side by side never wait for each other's
        // runs; Qt wants a runtime folder of the user's own.
        QDir().mkpath(Path("runtime"));
        QFile::setPermissions(Path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(Path("runtime")));
    }
    QString Path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    // <name>.KLX over the mail folder mail-<name>, changed by edit before it is saved.
    QString Project(const QString& name, const std::function<void(TSettingFile&)>& edit = {}) {
        const QString mails = Path(QStringLiteral("mail-") + name);
        QDir().mkpath(mails);
        const QDir examples(QStringLiteral(KELTRA_EXAMPLES "/mail"));
        for (const QString& mail : examples.entryList({QStringLiteral("*.eml")}, QDir::Files))
            QFile::copy(examples.filePath(mail), mails + QLatin1Char('/') + mail);
        TSettingFile project;
        project.Load(QStringLiteral(KELTRA_EXAMPLES "/orders.KLX"));
        project.MailDirectory = mails;
        if (edit)
            edit(project);
        return project.Save(Path(name + QStringLiteral(".KLX")));
    }
    QStringList Mails(const QString& name) const {
        return QDir(Path(QStringLiteral("mail-") + name)).entryList(QDir::Files, QDir::Name);
    }

private:
    QTemporaryDir dir_;
};
