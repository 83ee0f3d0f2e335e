#include "ordering/orders_command.h"

#include <optional>
#include <string>

#include "ordering/order_record.h"
#include "ordering/orders_export.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace cordavel {

namespace {

constexpr const char* OrdersHelp =
    "usage: cordavel orders [--json | --csv] [--full-card-numbers] [--since DATE] [FILE]\n"
    "\n"
    "Prints the orders of FILE (ORDERS.TXT in the working directory by default) in UTF-8: a\n"
    "JSON array with one object per order (--json, the default), or CSV with one row per item\n"
    "line (--csv). Card numbers are masked to their last four digits unless\n"
    "--full-card-numbers is given. --since keeps the orders placed at or after DATE:\n"
    "YYYY-MM-DD or M/D/YYYY (the year in full, as the orders' Date lines have it),\n"
    "optionally followed by HH:MM or HH:MM:SS.\n"
    "Damaged records are named on standard error and left out; exit code 0 when every record\n"
    "was whole, 1 when some were damaged, 2 when the file could not be read, 64 for a bad\n"
    "command line.\n";

void Say(std::FILE* err, const std::string& text) {
  std::fprintf(err, "cordavel orders: %s\n", text.c_str());
}

bool WriteAll(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

}  // namespace

int RunOrdersCommand(const std::vector<std::string_view>& args, std::FILE* out, std::FILE* err) {
  std::optional<bool> csv;
  bool fullCardNumbers = false;
  std::optional<OrderMoment> since;
  std::optional<std::string> path;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (optionsEnded || !arg.starts_with("--")) {
      if (path) {
        Say(err, "only one FILE may be given (cordavel orders --help)");
        return OrdersUsageError;
      }
      path = std::string(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      return WriteAll(out, OrdersHelp) ? OrdersExported : OrdersUnreadable;
    } else if (arg == "--json" || arg == "--csv") {
      if (csv && *csv != (arg == "--csv")) {
        Say(err, "--json and --csv cannot both be given");
        return OrdersUsageError;
      }
      csv = arg == "--csv";
    } else if (arg == "--full-card-numbers") {
      fullCardNumbers = true;
    } else if (arg == "--since" || arg.starts_with("--since=")) {
      std::string_view value;
      if (arg == "--since") {
        if (i + 1 >= args.size()) {
          Say(err, "--since needs a date");
          return OrdersUsageError;
        }
        value = args[++i];
      } else {
        value = arg.substr(8);
      }
      OrderMoment moment;
      if (!ParseOrderMoment(value, moment)) {
        Say(err, "--since " + std::string(value) +
                     ": not a date (YYYY-MM-DD or M/D/YYYY with the year in full, optionally "
                     "with HH:MM or HH:MM:SS)");
        return OrdersUsageError;
      }
      since = moment;
    } else {
      Say(err, "unknown option " + std::string(arg) + " (cordavel orders --help)");
      return OrdersUsageError;
    }
  }
  std::string name = path.value_or(OrdersFileName);

  // This command is a program of its own, not a call: a failed open or read is its message and
  // exit code (after a failed read, once the whole records read before it have been printed).
  // The file is read as it stands under its lock, so a record that a call is storing meanwhile
  // is left for the next run, never taken for a damaged one.
  platform::DosFile file;
  try {
    file.CheckedOpenSnapshot(name);
  } catch (const platform::RunTimeError& error) {
    Say(err, name + ": " +
                 (error.Number == 2   ? "file not found"
                  : error.Number == 3 ? "path not found"
                                      : "cannot be opened"));
    return OrdersUnreadable;
  }
  OrdersReading reading = ReadOrders(file);
  bool readFailed = false;
  try {
    (void)file.AtEnd();  // asked only for the read failure it may raise
  } catch (const platform::RunTimeError&) {
    readFailed = true;
  }

  std::vector<StoredOrder> kept;
  for (StoredOrder& order : reading.Orders) {
    if (!since || PlacedAtOrAfter(order, *since)) kept.push_back(std::move(order));
  }
  for (const std::string& problem : reading.Problems) Say(err, name + ": " + problem);
  if (readFailed) {
    Say(err, name + ": a read error stopped the reading after line " +
                 std::to_string(reading.Lines) + "; nothing after it is printed");
  }
  std::string text = csv.value_or(false) ? OrdersAsCsv(kept, fullCardNumbers)
                                         : OrdersAsJson(kept, fullCardNumbers);
  if (!WriteAll(out, text)) {
    Say(err, "the orders could not be written out");
    return OrdersUnreadable;
  }
  if (readFailed) return OrdersUnreadable;
  return reading.Problems.empty() ? OrdersExported : OrdersDamaged;
}

}  // namespace cordavel
