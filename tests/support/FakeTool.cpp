// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeTool.h"

#include <QFile>
#include <QSaveFile>

FakeTool::FakeTool(const QString &path)
    : m_path(path)
{
}

bool FakeTool::script(const QByteArray &body)
{
    // Removing the old .args file first lets ran() tell whether the tool ran after this rewrite.
    forget();
    const QByteArray args = QFile::encodeName(m_path + QStringLiteral(".args"));
    // QSaveFile writes elsewhere and renames on commit, so a process starting the tool never sees
    // a half-written script.
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // NUL-separated, so arguments with blanks or line ends come back intact.
    f.write("#!/bin/sh\n: > '" + args + "'\nfor a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + args + "'; done\n");
    f.write(body);
    f.write("\n");
    if (!f.commit())
        return false;
    // The script must be executable for the code under test to run it, and group and others may
    // read and run it too.
    return QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             | QFile::ReadGroup | QFile::ExeGroup
                                             | QFile::ReadOther | QFile::ExeOther);
}

bool FakeTool::exitWith(int status, const QByteArray &out)
{
    const QString outPath = m_path + QStringLiteral(".out");
    QSaveFile o(outPath);
    if (!o.open(QIODevice::WriteOnly))
        return false;
    o.write(out);
    if (!o.commit())
        return false;
    // The output goes into a .out file that the script cats, so any bytes in `out` pass through
    // without shell quoting; exitWith(3, "x") gives a script that records its arguments, prints x
    // and exits 3.
    return script("/bin/cat '" + QFile::encodeName(outPath) + "'\nexit " + QByteArray::number(status));
}

QStringList FakeTool::recordedArgs() const
{
    QFile f(m_path + QStringLiteral(".args"));
    // A placeholder entry instead of an empty list makes a failed comparison show that the tool
    // never ran.
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<tool did not run>")};
    QStringList args;
    const QList<QByteArray> parts = f.readAll().split('\0');
    // Each argument ends in a NUL, so the split leaves an empty last part that is skipped: "a
    // b\0c\0" gives three parts and two arguments.
    for (int i = 0; i + 1 < parts.size(); ++i)
        args << QString::fromUtf8(parts.at(i));
    return args;
}

bool FakeTool::ran() const
{
    return QFile::exists(m_path + QStringLiteral(".args"));
}

void FakeTool::forget()
{
    QFile::remove(m_path + QStringLiteral(".args"));
}
