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

// Say TEXT on ERR as a line of the command's own.
void Say(std::FILE* err, const std::string& text) {
  std::fprintf(err, "cordavel orders: %s\n", text.c_str());
}

// Write TEXT to OUT and flush it; false when it could not be written whole.
bool WriteAll(std::FILE* out, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0;
}

// What the command line asks for.
struct OrdersOptions {
  std::optional<bool> Csv;  // set by --json or --csv
  bool FullCardNumbers = false;
  std::optional<OrderMoment> Since;
  std::optional<std::string> Path;
};

// Read the date of --since from ARG, or from the word after it at AT (then AT moves to it), into
// OPTIONS; false, with the message said, when there is none or it is no date.
bool TakeSince(const std::vector<std::string_view>& args, size_t& at, OrdersOptions& options,
               std::FILE* err) {
  std::string_view arg = args[at];
  std::string_view value;
  if (arg == "--since") {
    if (at + 1 >= args.size()) {
      Say(err, "--since needs a date");
      return false;
    }
    value = args[++at];
  } else {
    value = arg.substr(8);
  }
  OrderMoment moment;
  if (!ParseOrderMoment(value, moment)) {
    Say(err, "--since " + std::string(value) +
                 ": not a date (YYYY-MM-DD or M/D/YYYY with the year in full, optionally "
                 "with HH:MM or HH:MM:SS)");
    return false;
  }
  options.Since = moment;
  return true;
}

// Read ARGS into OPTIONS; the exit code when the command ends there (a bad command line, or the
// help written to OUT), nothing when the orders are to be printed.
std::optional<int> ReadOptions(const std::vector<std::string_view>& args, OrdersOptions& options,
                               std::FILE* out, std::FILE* err) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (optionsEnded || !arg.starts_with("--")) {
      if (options.Path) {
        Say(err, "only one FILE may be given (cordavel orders --help)");
        return OrdersUsageError;
      }
      options.Path = std::string(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      return WriteAll(out, OrdersHelp) ? OrdersExported : OrdersUnreadable;
    } else if (arg == "--json" || arg == "--csv") {
      if (options.Csv && *options.Csv != (arg == "--csv")) {
        Say(err, "--json and --csv cannot both be given");
        return OrdersUsageError;
      }
      options.Csv = arg == "--csv";
    } else if (arg == "--full-card-numbers") {
      options.FullCardNumbers = true;
    } else if (arg == "--since" || arg.starts_with("--since=")) {
      if (!TakeSince(args, i, options, err)) return OrdersUsageError;
    } else {
      Say(err, "unknown option " + std::string(arg) + " (cordavel orders --help)");
      return OrdersUsageError;
    }
  }
  return std::nullopt;
}

// Open the orders file NAME as it stands under its lock, so that a record a call is storing
// meanwhile is left for the next run, never taken for a damaged one; false, with the message
// said, when it cannot be opened.
bool OpenOrders(platform::DosFile& file, const std::string& name, std::FILE* err) {
  try {
    file.CheckedOpenSnapshot(name);
  } catch (const platform::RunTimeError& error) {
    Say(err, name + ": " +
                 (error.Number == 2   ? "file not found"
                  : error.Number == 3 ? "path not found"
                                      : "cannot be opened"));
    return false;
  }
  return true;
}

// Whether reading FILE, read to its end or to a failure, stopped at a failure.
bool ReadFailed(platform::DosFile& file) {
  try {
    (void)file.AtEnd();  // asked only for the read failure it may raise
  } catch (const platform::RunTimeError&) {
    return true;
  }
  return false;
}

// The orders of READING that OPTIONS keep.
std::vector<StoredOrder> KeptOrders(OrdersReading& reading, const OrdersOptions& options) {
  std::vector<StoredOrder> kept;
  for (StoredOrder& order : reading.Orders) {
    if (!options.Since || PlacedAtOrAfter(order, *options.Since)) kept.push_back(std::move(order));
  }
  return kept;
}

}  // namespace

int RunOrdersCommand(const std::vector<std::string_view>& args, std::FILE* out, std::FILE* err) {
  OrdersOptions options;
  if (std::optional<int> ended = ReadOptions(args, options, out, err)) return *ended;
  std::string name = options.Path.value_or(OrdersFileName);

  // This command is a program of its own, not a call: a failed open or read is its message and
  // exit code (after a failed read, once the whole records read before it have been printed).
  platform::DosFile file;
  if (!OpenOrders(file, name, err)) return OrdersUnreadable;
  OrdersReading reading = ReadOrders(file);
  bool readFailed = ReadFailed(file);

  std::vector<StoredOrder> kept = KeptOrders(reading, options);
  for (const std::string& problem : reading.Problems) Say(err, name + ": " + problem);
  if (readFailed) {
    Say(err, name + ": a read error stopped the reading after line " +
                 std::to_string(reading.Lines) + "; nothing after it is printed");
  }
  std::string text = options.Csv.value_or(false) ? OrdersAsCsv(kept, options.FullCardNumbers)
                                                 : OrdersAsJson(kept, options.FullCardNumbers);
  if (!WriteAll(out, text)) {
    Say(err, "the orders could not be written out");
    return OrdersUnreadable;
  }
  if (readFailed) return OrdersUnreadable;
  return reading.Problems.empty() ? OrdersExported : OrdersDamaged;
}

}  // namespace cordavel
