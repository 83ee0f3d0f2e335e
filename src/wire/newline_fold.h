// A terminal's newline is one Enter: CR LF and CR NUL from the caller arrive as one CR, even
// when the CR and what follows it come in separate reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cordavel::platform {

class NewlineFold {
 public:
  // Append DATA to OUT, leaving out the LF or NUL that follows a CR.
  void Fold(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

 private:
  bool afterCr_ = false;
};

}  // namespace cordavel::platform
