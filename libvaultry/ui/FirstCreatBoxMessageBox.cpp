// SPDX-License-Identifier: GPL-3.0-or-later
#include "FirstCreatBoxMessageBox.h"

#include "KeyFileDialog.h"
#include "KeyFileWriter.h"
#include "VaultryLogging.h"

#include <QDebug>
#include <QFileInfo>
#include <QPushButton>
#include <QRegExp>

FirstCreatBoxMessageBox::FirstCreatBoxMessageBox(QWidget *parent, const QString &key)
    : QMessageBox(parent)
    , m_strKey(key)
{
    auto *question = new QMessageBox(this);
    question->setIcon(QMessageBox::Question);
    question->setWindowTitle(tr("question"));
    question->setText(tr("Please keep the key file properly. If you forget the password, you can "
                         "use the key file to retrieve the password"));
    question->addButton(tr("Save"), QMessageBox::YesRole);
    question->exec();
    delete question;

    // However the question was closed, the key must reach a file: it is
    // shown nowhere else.
    save_KeyFile(parent);
}

FirstCreatBoxMessageBox::~FirstCreatBoxMessageBox()
{
    m_strKey.fill(QLatin1Char('\0'));
}

void FirstCreatBoxMessageBox::moveToWidgetCenter(QWidget *parent, QWidget *child)
{
    if (!parent || !child)
        return;
    const QRect area = parent->geometry();
    child->move(area.x() + area.width() / 2 - child->width() / 2,
                area.y() + area.height() / 2 - child->height() / 2);
}

void FirstCreatBoxMessageBox::show_critical(QWidget *parent, const QString &text)
{
    QMessageBox::critical(parent, tr("critical"), text, QMessageBox::Yes);
}

void FirstCreatBoxMessageBox::save_KeyFile(QWidget *parent)
{
    while (save_once(parent) == eSaveAgain) {
    }
}

FirstCreatBoxMessageBox::ESaveStep FirstCreatBoxMessageBox::save_once(QWidget *parent)
{
    KeyFileDialog dialog;
    moveToWidgetCenter(parent, &dialog);
    // Accepted or not, the dialog's selection is where the key goes: the
    // user cannot leave without a key file.
    dialog.exec();
    const QStringList selected = dialog.selectedFiles();
    // Qt reports the current folder when no file name is left; that is no
    // place for the key either.
    if (selected.isEmpty() || QFileInfo(selected.first()).isDir()) {
        qCDebug(lcUi) << "no key file chosen; asking again";
        return eSaveAgain;
    }
    QString path = selected.first();
    qCDebug(lcUi).noquote() << "strSelectedFile=" + path;

    if (path.isEmpty() || !QRegExp(QStringLiteral("^[一-龥a-zA-Z0-9_/.-]+$")).exactMatch(path)) {
        show_critical(parent, tr("Disallowed special characters"));
        return eSaveAgain;
    }
    if (!path.endsWith(QLatin1String(".txt")))
        path += QLatin1String(".txt");

    const QFileInfo dir(QFileInfo(path).absolutePath());
    if (!dir.isReadable() || !dir.isWritable() || !dir.isExecutable()) {
        show_critical(parent, tr("save path failed"));
        return eSaveAgain;
    }
    if (KeyFileWriter::write(path, m_strKey.toLocal8Bit()) != 0) {
        show_critical(parent, tr("The key file could not be written"));
        return eSaveAgain;
    }
    qCDebug(lcUi).noquote() << "key file saved to" << path;
    return eSaveDone;
}
