/*
 * Steps through a verb's words one at a time. Each word is judged an operand or an option, and an
 * option's value is taken from "=value" or the following word. The second function prints a wrong
 * command line to standard error. When JSON was requested it also prints an object shaped like the
 * verb's normal output.
 */
#include "cli/ArgScanner.h"

namespace cli {

bool ArgScanner::next() {
  while (true) {
    // The first call stays on index 0; each later call moves past the current word, which option()
    // may already have advanced onto a consumed value.
    if (m_started) ++m_index;
    m_started = true;
    if (m_index >= m_args.size()) return false;
    const std::string& w = m_args[m_index];
    if (!m_optionsEnded && w == "--") {
      m_optionsEnded = true;
      continue;
    }
    // A word shorter than two characters (a lone "-") or not starting with '-' is an operand: "-"
    // and "x" are operands, "-r" is not.
    m_isOperand = m_optionsEnded || w.size() < 2 || w[0] != '-';
    return true;
  }
}

bool ArgScanner::option(std::string_view name, std::string& value) {
  if (m_isOperand) return false;
  const std::string& w = word();
  // For name "--to", "--to=/tmp" matches here: equal prefix and '=' right after it, while "--tox"
  // fails both this and the exact test below.
  if (w.size() > name.size() && w.compare(0, name.size(), name) == 0 && w[name.size()] == '=') {
    value = w.substr(name.size() + 1);
    return true;
  }
  if (w != name) return false;
  // With no following word the value is left untouched and problem() is set, yet true is returned.
  if (m_index + 1 >= m_args.size()) {
    m_problem = "option " + std::string(name) + " needs a value";
    return true;
  }
  // The next word becomes the value even if it starts with '-', and the next call of next() steps
  // past it.
  value = m_args[++m_index];
  return true;
}

}  // namespace cli

#include <cstdio>

#include "cli/Conventions.h"
#include "cli/ExitCodes.h"
#include "cli/JsonOutput.h"
#include "cli/OperationJson.h"

namespace cli {

int usageError(std::string_view verb, const std::string& problem) {
  std::fprintf(stderr, "vmkzip: %s\nTry 'vmkzip %.*s --help'.\n", problem.c_str(),
               static_cast<int>(verb.size()), verb.data());
  if (jsonRequested()) {
    // A script that asked for JSON gets its object for a wrong command line
    // too, in the verb's own shape, with the problem as its message.
    using nlohmann::ordered_json;
    const ordered_json messages =
        ordered_json::array({ordered_json{{"id", 0}, {"code", 0}, {"text", problem}}});
    ordered_json out;
    if (verb == "list") {
      out = ordered_json{{"archive", ""},
                         {"entry_count", 0},
                         {"entries", ordered_json::array()},
                         {"messages", messages}};
    } else if (verb == "sfx" || verb == "unsfx") {
      out = ordered_json{{"result", nullptr}, {"file", ""}, {"messages", messages}};
    } else {
      OperationReport report;
      report.operation = std::string(verb);
      report.messages.push_back({0, 0, problem});
      out = operationToJson(report);
    }
    std::printf("%s\n", dumpJson(out).c_str());
    std::fflush(stdout);
  }
  return kExitUsage;
}

}  // namespace cli
