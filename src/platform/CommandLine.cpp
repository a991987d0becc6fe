/*
 * Splits a command line into a program name and its arguments, and quotes single arguments so that
 * the splitter gives them back unchanged. splitCommandLine runs splitProgramName first, whose
 * quotes take no escapes. It then hands the rest of the line to splitArguments, which applies the
 * backslash and quote rules. quoteArgument produces the input that splitArguments undoes.
 */
#include "platform/CommandLine.h"

namespace platform {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

ProgramAndArguments splitProgramName(std::string_view line) {
  ProgramAndArguments out;
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '"') {
    out.quoted = true;
    const size_t close = line.find('"', i + 1);
    // Without a closing quote, the rest of the line is the program and the arguments stay empty.
    if (close == std::string_view::npos) {
      out.program = std::string(line.substr(i + 1));
      return out;
    }
    out.program = std::string(line.substr(i + 1, close - i - 1));
    i = close + 1;
  } else {
    const size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    out.program = std::string(line.substr(start, i - start));
  }
  while (i < line.size() && isBlank(line[i])) ++i;
  out.arguments = std::string(line.substr(i));
  return out;
}

std::vector<std::string> splitArguments(std::string_view line) {
  std::vector<std::string> args;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool inQuotes = false;
    while (i < line.size() && (inQuotes || !isBlank(line[i]))) {
      if (line[i] == '\\') {
        size_t n = 0;
        while (i < line.size() && line[i] == '\\') ++n, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2 == 1) {
            arg += '"';
            ++i;
          }
          // An even count leaves the quote to the code below.
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (line[i] == '"') {
        // Inside quotes, a doubled quote yields one literal quote and stays quoted. Outside
        // quotes, "" opens and closes, yielding nothing.
        if (inQuotes && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        inQuotes = !inQuotes;
        ++i;
        continue;
      }
      arg += line[i++];
    }
    // An argument made only of quotes, such as "", still adds an empty string.
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
  ProgramAndArguments parts = splitProgramName(commandLine);
  std::vector<std::string> all;
  // Only a blank line gives an empty list; a quoted empty program ("") gives one empty element.
  if (parts.program.empty() && !parts.quoted) return all;
  all.push_back(parts.program);
  for (auto& a : splitArguments(parts.arguments)) all.push_back(std::move(a));
  return all;
}

std::string quoteArgument(std::string_view argument) {
  // An empty argument is quoted as "" so that it survives splitting.
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
    return std::string(argument);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Backslashes before a quote are doubled, and one more escapes the quote. Trace: a\" becomes
      // "a\\\"" and splits back to a\".
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace platform
