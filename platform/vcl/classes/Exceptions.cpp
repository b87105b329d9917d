/*
 * Raises the silent abort, and composes a read error's text before its parts move into members.
 */
#include "platform/vcl/classes/Exceptions.h"

void Abort() {
    throw EAbort();
}

EReadError::EReadError(std::string resource, int line, std::string fault)
    : Exception("Error reading " + resource + ", line " + std::to_string(line) + ": " + fault),
      resource_(std::move(resource)), line_(line), fault_(std::move(fault)) {}
