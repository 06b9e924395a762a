#pragma once
// Programs a test starts with the account's home replaced by a folder of the test's own, or as
// another account, so that runs without HOME (env -i) or with a HOME they cannot write (su -m) can
// be watched without touching any real home. Both need root; the tests skip otherwise.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// For a child process modifier: a mount namespace of the child's own, in which the folder `home`
// takes the place of the account's home, and `readOnly` (when given) cannot be written even by root.
// The child ends with 126 when a step fails.
struct TChildHome {
    QByteArray account; // the account's home, as the user database has it
    QByteArray home;
    QByteArray readOnly;

    void operator()() const {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(home.constData(), account.constData(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(126);
        if (!readOnly.isEmpty() &&
            (::mount(readOnly.constData(), readOnly.constData(), nullptr, MS_BIND, nullptr) != 0 ||
             ::mount(nullptr, readOnly.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0))
            ::_exit(126);
    }
};

// The child modifier for this account's home in place of its own; Account empty when there is none
// to replace or this process cannot (not root, no mount namespaces).
inline TChildHome ReplaceAccountHome(const QString& home, const QString& readOnly = QString()) {
    const passwd* pw = ::getpwuid(::geteuid());
    if (::geteuid() != 0 || !pw || !pw->pw_dir || ::access(pw->pw_dir, F_OK) != 0)
        return {};
    TChildHome child{pw->pw_dir, QFile::encodeName(home), QFile::encodeName(readOnly)};
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    return child;
}

// For a child process modifier: the child runs as this account (its user and group, no others).
struct TChildAccount {
    uid_t uid;
    gid_t gid;

    void operator()() const {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
            ::setresuid(uid, uid, uid) != 0)
            ::_exit(126);
    }
};
