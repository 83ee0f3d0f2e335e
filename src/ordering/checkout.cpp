#include "ordering/checkout.h"

#include <string>

#include "ordering/current_order.h"
#include "ordering/order_record.h"
#include "ordering/order_store.h"
#include "ordering/shipping.h"
#include "ordering/work_file.h"
#include "platform/files.h"
#include "terminal/date_time.h"
#include "terminal/line_input.h"
#include "terminal/output.h"

namespace cordavel {

namespace {

// One prompt of the form: the lead-in, the field label, then the answer as it is stored. The
// line input takes a few control characters as ordinary ones (line feed, form feed, bell); in the
// record each is a blank, since a line feed would end the record's line early and let a caller's
// answer stand as lines of its own, even as the start of another record.
std::string AskField(const char* leadIn, const char* label, int16_t maxLength) {
  DisplayText(LightGreen, leadIn);
  DisplayText(LightRed, label);
  std::string answer = InputLine("", 1, maxLength);
  for (char& c : answer) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return answer;
}

}  // namespace

void Checkout() {
  ClearScreen();
  CurrentOrder.Tax = 0;
  KeepRecordOfAStoreCutShort();
  platform::DosFile record;
  record.CheckedOpen(NewWorkFilePath(CurrentFileName), platform::OpenMode::Create, true);
  record.CheckedWriteLine(DateLine(TimeNow()));

  ChargeShippingAndTax();
  DisplayLine(LightRed, "");

  record.CheckedWriteLine("Name: " + AskField("Enter your ", "NAME: ", 60));
  record.CheckedWriteLine("Address1: " + AskField("Enter your ", "ADDRESS (# and Street): ", 60));
  record.CheckedWriteLine("Address2: " +
                          AskField("Enter your ", "ADDRESS (Line 2 Apartment Number etc.): ", 60));
  // City, state and zip code share one line; each part is written as soon as it is typed.
  record.CheckedWrite("City: " + AskField("Enter your ", "CITY: ", 60));
  record.CheckedWrite("  State: " + AskField("Enter your ", "STATE: ", 25));
  record.CheckedWriteLine("  Zip Code: " + AskField("Enter your ", "ZIP CODE: ", 15));
  DisplayText(LightGreen, "Enter your ");
  DisplayText(LightRed, "Phone Number: ");
  record.CheckedWriteLine("Phone: " + InputPhone());
  record.CheckedWriteLine("");

  DisplayText(LightGreen, "Do you want to pay by credit card (Master Card or Visa)?: ");
  if (AskKey("Y[es] N[o] -->", 12) == 'Y') {
    DisplayLine(LightGreen, "");
    record.CheckedWriteLine("Credit Card: " +
                            AskField("Are you paying by ", "MASTER CARD or VISA?: ", 60));
    record.CheckedWriteLine("Card Holder: " +
                            AskField("Enter the ", "NAME AS IT APPEARS ON THE CARD: ", 60));
    record.CheckedWriteLine("Expiration Date: " + AskField("Enter the ", "EXPIRATION DATE: ", 60));
    record.CheckedWriteLine("Issuer: " +
                            AskField("Enter the name of ", "BANK THAT ISSUED THE CARD: ", 60));
    record.CheckedWriteLine("Card Number: " + AskField("Enter the ", "ACCOUNT NUMBER: ", 60));
    record.CheckedWriteLine("");
  } else {
    record.CheckedWriteLine("Paying by Check or Money Order");
    record.CheckedWriteLine("");
  }

  RecapAndStoreOrder(record);
}

}  // namespace cordavel
