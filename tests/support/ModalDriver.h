// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on the modal dialogs that code under test opens and runs with
// exec(): the test cannot reach them any other way while exec() blocks.
// Each time a new modal widget of the wanted class becomes active, the
// handler runs once for it, from the dialog's own event loop.
class ModalDriver : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(QWidget *)>;

    // className empty: any modal widget.
    explicit ModalDriver(const QByteArray &className = QByteArray(), QObject *parent = nullptr);

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    // How many modal widgets the handler was run for.
    int seen() const { return m_seen; }

private:
    void poll();

    QByteArray m_className;
    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0;
};
