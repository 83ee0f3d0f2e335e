#include "ordering/checkout.h"

#include <string>

#include "ordering/current_order.h"
#include "ordering/order.h"
#include "ordering/order_store.h"
#include "ordering/shipping.h"
#include "ordering/work_file.h"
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

// Ask ANSWER's field with AskField's arguments and write its part of ORDER's record to COPY.
void AskPart(CrashCopy& copy, Order& order, std::string& answer, const char* leadIn,
             const char* label, int16_t maxLength) {
  answer = AskField(leadIn, label, maxLength);
  CopyNextPart(copy, order);
}

// The customer's details: name, address, city, state, zip code and phone, each written to COPY as
// soon as it is typed.
void AskCustomer(CrashCopy& copy, Order& order) {
  AskPart(copy, order, order.Name, "Enter your ", "NAME: ", 60);
  AskPart(copy, order, order.Address1, "Enter your ", "ADDRESS (# and Street): ", 60);
  AskPart(copy, order, order.Address2, "Enter your ",
          "ADDRESS (Line 2 Apartment Number etc.): ", 60);
  AskPart(copy, order, order.City, "Enter your ", "CITY: ", 60);
  AskPart(copy, order, order.State, "Enter your ", "STATE: ", 25);
  AskPart(copy, order, order.Zip, "Enter your ", "ZIP CODE: ", 15);
  DisplayText(LightGreen, "Enter your ");
  DisplayText(LightRed, "Phone Number: ");
  order.Phone = InputPhone();
  CopyNextPart(copy, order);
}

// The payment: by card, each of the card's answers written to COPY as it is typed, or by cheque.
void AskPayment(CrashCopy& copy, Order& order) {
  DisplayText(LightGreen, "Do you want to pay by credit card (Master Card or Visa)?: ");
  if (AskKey("Y[es] N[o] -->", 12) != 'Y') {
    CopyNextPart(copy, order);
    return;
  }
  DisplayLine(LightGreen, "");
  OrderCard& card = order.Card.emplace();
  AskPart(copy, order, card.Type, "Are you paying by ", "MASTER CARD or VISA?: ", 60);
  AskPart(copy, order, card.Holder, "Enter the ", "NAME AS IT APPEARS ON THE CARD: ", 60);
  AskPart(copy, order, card.Expiry, "Enter the ", "EXPIRATION DATE: ", 60);
  AskPart(copy, order, card.Issuer, "Enter the name of ", "BANK THAT ISSUED THE CARD: ", 60);
  AskPart(copy, order, card.Number, "Enter the ", "ACCOUNT NUMBER: ", 60);
}

}  // namespace

void Checkout() {
  ClearScreen();
  CurrentOrder.Tax = 0;
  KeepRecordOfAStoreCutShort();
  Order order;
  order.Placed = TimeNow();
  CrashCopy copy;
  StartCrashCopy(copy);
  CopyNextPart(copy, order);

  ChargeShippingAndTax();
  DisplayLine(LightRed, "");
  AskCustomer(copy, order);
  AskPayment(copy, order);

  order.Items = ItemsOrdered();
  FillTotals(order);
  RecapAndStoreOrder(order, copy);
}

}  // namespace cordavel
