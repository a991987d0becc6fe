/*
 * Builds each EZipArchiver's text from its catalogue id: plain, formatted with one value, or
 * followed by a detail; the formatted constructors always mark it for display.
 */
#include "archive/ZipArchiverError.h"

#include "archive/Messages.h"

namespace archive {

EZipArchiver::EZipArchiver(int id, bool display)
    : std::runtime_error(messageText(id)), m_id(id), m_display(display) {}

EZipArchiver::EZipArchiver(int id, int value)
    : std::runtime_error(formatMessage(id, value)), m_id(id), m_display(true) {}

EZipArchiver::EZipArchiver(int id, const std::string& value)
    : std::runtime_error(formatMessage(id, value)), m_id(id), m_display(true) {}

// An empty detail gives the bare catalogue text, with no trailing ": ".
EZipArchiver::EZipArchiver(int id, bool display, const std::string& detail)
    : std::runtime_error(detail.empty() ? messageText(id) : messageText(id) + ": " + detail),
      m_id(id),
      m_display(display) {}

}  // namespace archive
