// Checked by the layering test (tests/layers/CMakeLists.txt) as a file of engine/physics: Boost
// resolves on the system path everywhere, but only the network floor may use it.
#include <boost/asio.hpp>
