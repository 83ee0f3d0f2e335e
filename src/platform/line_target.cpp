/*
 * Reads a --line value into a LineTarget and, the other way round, names a network target for
 * messages. ParseLineTarget picks the kind by word or prefix and lets LineDescriptorOf or
 * SplitHostPort check the rest; each refusal becomes a std::invalid_argument. Host is kept without
 * brackets, so LineName has to put them back.
 */
#include "platform/line_target.h"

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
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    host.clear();
    port = text;
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.starts_with('[')) {
      // Three characters is the least that leaves something between the brackets, so "[]" is
      // refused.
      if (host.size() < 3 || !host.ends_with(']')) return false;
      host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
      return false;  // an IPv6 address needs its brackets
    }
  }
  int number = 0;
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
  // A failed parse leaves number at 0. 70000 still fits an int and is caught by the range test.
  return !port.empty() && port[0] != '-' && port[0] != '+' && error == std::errc() &&
         end == port.data() + port.size() && number >= 1 && number <= 65535;
}

}  // namespace

int LineDescriptorOf(std::string_view target) {
  if (!target.starts_with("fd:")) return -1;
  const char* first = target.data() + 3;
  const char* last = target.data() + target.size();
  if (first == last || *first == '-' || *first == '+') return -1;
  int fd = -1;
  auto [end, error] = std::from_chars(first, last, fd);
  // Digits left over, as in "fd:3x", or a number too large for an int give -1, the same answer as
  // for a value of another kind.
  return error == std::errc() && end == last ? fd : -1;
}

LineTarget ParseLineTarget(const std::string& value) {
  LineTarget target;
  // An empty value keeps the defaults: Kind is Port and both descriptors are -1.
  if (value.empty()) return target;
  if (value == "stdio") {
    target.Kind = LineKind::Descriptors;
    target.In = 0;
    target.Out = 1;
    return target;
  }
  if (value.rfind("fd:", 0) == 0) {
    int fd = LineDescriptorOf(value);
    if (fd < 0) throw std::invalid_argument("--line " + value + ": fd: needs a descriptor number");
    target.Kind = LineKind::Descriptors;
    target.In = target.Out = fd;
    return target;
  }
  if (value.rfind("tty:", 0) == 0) {
    if (value.size() == 4) throw std::invalid_argument("--line tty: needs a device path");
    target.Kind = LineKind::Device;
    target.Path = value.substr(4);
    return target;
  }
  bool listen = value.rfind("listen:", 0) == 0;
  if (listen || value.rfind("connect:", 0) == 0) {
    std::string rest = value.substr(listen ? 7 : 8);
    target.Kind = listen ? LineKind::Listen : LineKind::Connect;
    // SplitHostPort may have filled Host before it fails, but the throw discards the target.
    if (!SplitHostPort(rest, target.Host, target.Port) || (!listen && target.Host.empty())) {
      throw std::invalid_argument("--line " + value + ": use " +
                                  (listen ? "listen:[ADDR:]PORT" : "connect:HOST:PORT"));
    }
    // Only a listen value gets here without a host; it then listens on the loopback address, which
    // other machines cannot reach.
    if (target.Host.empty()) target.Host = "127.0.0.1";
    return target;
  }
  throw std::invalid_argument("--line " + value +
                              ": use stdio, fd:N, tty:PATH, listen:[ADDR:]PORT or "
                              "connect:HOST:PORT");
}

// The line TARGET of KIND as a message names it.
std::string LineName(const LineTarget& target, const char* kind) {
  // A colon in Host can only come from an IPv6 address, as SplitHostPort refuses it elsewhere.
  // KIND brings its own colon: "listen:", "::1" and "2323" give "--line listen:[::1]:2323".
  bool v6 = target.Host.find(':') != std::string::npos;
  return std::string("--line ") + kind + (v6 ? "[" : "") + target.Host + (v6 ? "]" : "") + ":" +
         target.Port;
}

}  // namespace cordavel::platform
