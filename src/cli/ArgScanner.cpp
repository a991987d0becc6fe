#include "cli/ArgScanner.h"

namespace cli {

bool ArgScanner::next() {
  while (true) {
    if (m_started) ++m_index;
    m_started = true;
    if (m_index >= m_args.size()) return false;
    const std::string& w = m_args[m_index];
    if (!m_optionsEnded && w == "--") {
      m_optionsEnded = true;
      continue;
    }
    m_isOperand = m_optionsEnded || w.size() < 2 || w[0] != '-';
    return true;
  }
}

bool ArgScanner::option(std::string_view name, std::string& value) {
  if (m_isOperand) return false;
  const std::string& w = word();
  if (w.size() > name.size() && w.compare(0, name.size(), name) == 0 && w[name.size()] == '=') {
    value = w.substr(name.size() + 1);
    return true;
  }
  if (w != name) return false;
  if (m_index + 1 >= m_args.size()) {
    m_problem = "option " + std::string(name) + " needs a value";
    return true;
  }
  value = m_args[++m_index];
  return true;
}

}  // namespace cli

#include <cstdio>

#include "cli/ExitCodes.h"

namespace cli {

int usageError(std::string_view verb, const std::string& problem) {
  std::fprintf(stderr, "vmkzip: %s\nTry 'vmkzip %.*s --help'.\n", problem.c_str(),
               static_cast<int>(verb.size()), verb.data());
  return kExitUsage;
}

}  // namespace cli
