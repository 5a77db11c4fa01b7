#pragma once

#include <QString>

namespace qz::platform {

// Hands `url` to the desktop's default web browser, asking it not to take the focus away from
// this program where the desktop allows that. Only http:// and https:// addresses are handed
// over: the shell would run a program named by any other text. The outcome is not reported.
void OpenUrlInBrowser(const QString& url);

// Whether `url` is one OpenUrlInBrowser hands over.
bool IsWebAddress(const QString& url);

}  // namespace qz::platform
