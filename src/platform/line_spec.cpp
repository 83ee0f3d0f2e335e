/*
 * Turns the text of a --line value into a LineSpec or throws std::invalid_argument. ParseLineSpec
 * matches whole words, then prefixes, and hands the remainder to LineDescriptorOf or
 * SplitHostPort, which report failure by their return value for it to word as an exception.
 * Nothing is opened, so an accepted value may still name a descriptor or address that does not
 * work.
 */
#include "platform/line_spec.h"

#include <charconv>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/line.h"

namespace cordavel::platform {

namespace {

// Split "[HOST:]PORT" (an IPv6 host in brackets) into its parts; false when PORT is not a
// number from 1 to 65535 or the brackets do not close.
bool SplitHostPort(const std::string& text, std::string& host, std::string& port) {
  // The last colon is the one before the port: "[::1]:2323" gives "[::1]" and "2323". With the
  // port left out, "[::1]" splits inside its brackets and is refused below.
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host.clear();
    port = text;
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.starts_with('[')) {
      if (host.size() < 3 || !host.ends_with(']')) return false;
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
      return false;  // an IPv6 address needs its brackets
    }
  }
  int number = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // Parsing stops at the first non-digit, so the end test is what refuses "23x".
  return !port.empty() && port[0] != '-' && port[0] != '+' && error == std::errc() &&
         end == port.data() + port.size() && number >= 1 && number <= 65535;
}

}  // namespace

int LineDescriptorOf(std::string_view spec) {
  if (!spec.starts_with("fd:")) return -1;
  const char* first = spec.data() + 3;
  const char* last = spec.data() + spec.size();
  // from_chars takes a minus sign itself, so "fd:-0" would otherwise pass as descriptor 0.
  if (first == last || *first == '-' || *first == '+') return -1;
  int fd = -1;
  auto [end, error] = std::from_chars(first, last, fd);
  return error == std::errc() && end == last ? fd : -1;
}

LineSpec ParseLineSpec(const std::string& value) {
  LineSpec spec;
  if (value.empty()) return spec;
  if (value == "stdio") {
    spec.Kind = LineKind::Descriptors;
    spec.In = 0;
    spec.Out = 1;
    return spec;
  }
  if (value.rfind("fd:", 0) == 0) {
    int fd = LineDescriptorOf(value);
    if (fd < 0) throw std::invalid_argument("--line " + value + ": fd: needs a descriptor number");
    spec.Kind = LineKind::Descriptors;
    spec.In = spec.Out = fd;
    return spec;
  }
  if (value.rfind("tty:", 0) == 0) {
    if (value.size() == 4) throw std::invalid_argument("--line tty: needs a device path");
    spec.Kind = LineKind::Device;
    spec.Path = value.substr(4);
    return spec;
  }
  bool listen = value.rfind("listen:", 0) == 0;
  if (listen || value.rfind("connect:", 0) == 0) {
    std::string rest = value.substr(listen ? 7 : 8);
    spec.Kind = listen ? LineKind::Listen : LineKind::Connect;
    // "listen::2323" has an empty host and passes; "connect::2323" does not, as there is no
    // default to connect to.
    if (!SplitHostPort(rest, spec.Host, spec.Port) || (!listen && spec.Host.empty())) {
      throw std::invalid_argument("--line " + value + ": use " +
                                  (listen ? "listen:[ADDR:]PORT" : "connect:HOST:PORT"));
    }
    if (spec.Host.empty()) spec.Host = "127.0.0.1";
    return spec;
  }
  throw std::invalid_argument("--line " + value +
                              ": use stdio, fd:N, tty:PATH, listen:[ADDR:]PORT or "
                              "connect:HOST:PORT");
}

}  // namespace cordavel::platform
