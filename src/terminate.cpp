// What the reader does when the runtime must terminate (an exception that
// nothing catches, which the viewer's paths never throw): it aborts. The
// runtime's own handler names the exception's type, which links its name
// demangler (about 47 KB) into every static reader for a message no one
// should ever see.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
