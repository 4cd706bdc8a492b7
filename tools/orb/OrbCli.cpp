#include "tools/orb/OrbCli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace orb::cli {

namespace {

const OptionSpec* FindOption(std::initializer_list<OptionSpec> options, std::string_view name) {
  for (const OptionSpec& option : options) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

std::string ToolName(const std::string& command) {
  return command.empty() ? "orb" : "orb " + command;
}

}  // namespace

bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<OptionSpec> options,
               ParsedArgs& out, std::string& error) {
  out = ParsedArgs();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      out.operands.insert(out.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      return true;
    }
    if (arg == "-h" || arg == "--help") {
      out.help = true;
      continue;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      out.operands.push_back(arg);
      continue;
    }
    if (arg[1] != '-') {
      error = "unknown option '" + arg + "'";
      return false;
    }
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* option = FindOption(options, name);
    if (option == nullptr) {
      error = "unknown option '--" + name + "'";
      return false;
    }
    if (!option->takesValue) {
      if (equals != std::string::npos) {
        error = "option '--" + name + "' takes no value";
        return false;
      }
      out.flags.insert(name);
    } else if (equals != std::string::npos) {
      out.values[name] = arg.substr(equals + 1);
    } else if (i + 1 < args.size()) {
      out.values[name] = args[++i];
    } else {
      error = "option '--" + name + "' needs a value";
      return false;
    }
  }
  return true;
}

bool Begin(const std::string& command, const std::vector<std::string>& args,
           std::initializer_list<OptionSpec> options, void (*printHelp)(), ParsedArgs& parsed, int& exit) {
  std::string error;
  if (!ParseArgs(args, options, parsed, error)) {
    exit = UsageError(command, error);
    return false;
  }
  if (parsed.help) {
    printHelp();
    exit = kExitOk;
    return false;
  }
  return true;
}

ssize_t ReadInput(char* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(STDIN_FILENO, buffer + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

int UsageError(const std::string& command, const std::string& message) {
  const std::string tool = ToolName(command);
  std::fprintf(stderr, "%s: %s (see '%s --help')\n", tool.c_str(), message.c_str(), tool.c_str());
  return kExitUsage;
}

int Failure(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", ToolName(command).c_str(), message.c_str());
  return kExitFailure;
}

std::string JsonQuote(const KorUnicodeString& text) {
  const std::string utf8 = text.ConvertToChar();
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04x", c);
          out += escape;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string JsonQuote(std::string_view text) {
  return JsonQuote(KorUnicodeString(text));
}

void JsonObject::AddKey(std::string_view key) {
  if (!body_.empty()) body_ += ',';
  body_ += JsonQuote(key);
  body_ += ':';
}

JsonObject& JsonObject::AddString(std::string_view key, const KorUnicodeString& value) {
  AddKey(key);
  body_ += JsonQuote(value);
  return *this;
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view value) {
  AddKey(key);
  body_ += JsonQuote(value);
  return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
  AddKey(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view key, unsigned long long value) {
  AddKey(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::AddRaw(std::string_view key, std::string_view json) {
  AddKey(key);
  body_ += json;
  return *this;
}

}  // namespace orb::cli
