// sequence-report: print the fifth term of the sequence 1, 3, 9, 27, 81, ...

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

using namespace std;

int32_t getTerm(int32_t n);

// Command-line arguments are not declared: the program takes none, and any
// given are ignored.
int main() {
  const int32_t term = getTerm(5);

  errno = 0; // so that a failed write leaves its reason here
  cout << "The #" << 5 << " term in the sequence is " << term << endl;
  if (!cout) {
    const int reason = errno;
    cerr << "sequence-report: write error";
    if (reason != 0) {
      cerr << ": " << strerror(reason);
    }
    cerr << '\n';
    return 1;
  }
  return 0;
}

// Term n of 1, 3, 9, 27, ..., that is 3 to the power n - 1.
int32_t getTerm(int32_t n) {
  // Answered before recursing, so that no position recurses without end or
  // overflows: below 1 the term's integer part is 0, and above 20 it no
  // longer fits, so it saturates.
  if (n < 1) {
    return 0;
  }
  if (n > 20) {
    return INT32_MAX;
  }
  if (n == 1) {
    return 1;
  }
  const int32_t thisTerm = getTerm(n - 1) * 3;
  return thisTerm;
}
