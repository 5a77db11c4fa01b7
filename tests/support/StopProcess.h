#pragma once

#include <QProcess>
#include <QString>

namespace qz::test {

// The two ways a user or a service manager asks a console program to stop: SIGTERM and SIGINT
// on POSIX; Ctrl+Break and Ctrl+C on Windows, which have no such signals.
enum class StopKind { Terminate, Interrupt };

const char* StopKindName(StopKind kind);

// Call before process.start(): on Windows the program gets a console of its own (hidden), so that
// console control events can reach it alone.
void PrepareForStop(QProcess& process);
// False when the request could not be sent: Wine delivers Ctrl+C alone, no Ctrl+Break.
bool SendStop(QProcess& process, StopKind kind);

// The usual stop: SIGTERM on POSIX, Ctrl+C on Windows (the one console event Wine delivers).
void RequestStop(QProcess& process);

// Standard output's line end: text mode on Windows writes CR LF.
QString NativeLines(QString text);

}  // namespace qz::test
