// The benchmark's floor: the report line through one chained cout and
// nothing else, to show what the C++ runtime alone costs.
#include <iostream>

using namespace std;

int main() {
  cout << "The #" << 5 << " term in the sequence is " << 81 << endl;
  return 0;
}
