#pragma once
// Walks the words of a verb's command line: options may come before, between
// or after the operands; "--" ends the options; a lone "-" is an operand.
// Values are given as "--opt value" or "--opt=value".

#include <span>
#include <string>
#include <string_view>

namespace cli {

class ArgScanner {
 public:
  explicit ArgScanner(std::span<const std::string> args) : m_args(args) {}

  // Moves to the next word; false when none is left.
  bool next();
  const std::string& word() const { return m_args[m_index]; }
  // The current word is an operand (not an option, or after "--").
  bool isOperand() const { return m_isOperand; }

  // True when the current word is the option `name` without a value.
  bool flag(std::string_view name) const { return !m_isOperand && word() == name; }
  // True when the current word is the option `name`; its value is taken
  // from "=value" or the next word. A missing value sets problem() and
  // still answers true, so the caller stops at the failing option.
  bool option(std::string_view name, std::string& value);

  // Set when an option lacked its value.
  const std::string& problem() const { return m_problem; }

 private:
  std::span<const std::string> m_args;
  size_t m_index = 0;
  bool m_started = false;
  bool m_optionsEnded = false;
  bool m_isOperand = false;
  std::string m_problem;
};

}  // namespace cli

namespace cli {

// Prints "vmkzip: problem" and where to find the verb's help; returns the
// exit status for a wrong command line.
int usageError(std::string_view verb, const std::string& problem);

}  // namespace cli
