/*
 * Builds the alert texts for exceptions caught in the dispatcher and during instance creation.
 */
#include "host/ExceptionAlert.h"

#include <sstream>

namespace {

void AppendPrefix(std::ostringstream& s, uintptr_t context) {
    // The context is cut to its low 32 bits, so 0x123456789 prints as 0x23456789. The return to
    // decimal matters because the callers print the selector to the same stream.
    s << "plugin.CvImportModule " << " importmod" << ":" << "0x" << std::hex << static_cast<uint32_t>(context)
      << std::dec;
}

} // namespace

std::string DispatchExceptionText(uintptr_t context, int32_t selector, const char* what) {
    std::ostringstream s;
    AppendPrefix(s, context);
    // A null what() becomes empty text, as streaming a null char pointer is undefined.
    s << " Threw an EXCEPTION during " << " selector" << ":" << selector << ". what() returned " << (what ? what : "")
      << "\n";
    return s.str();
}

std::string DispatchUnknownExceptionText(uintptr_t context, int32_t selector) {
    std::ostringstream s;
    AppendPrefix(s, context);
    s << " Threw an unknown EXCEPTION during " << " selector" << ":" << selector << "\n";
    return s.str();
}

std::string CreationExceptionText(const char* typeName, const char* what) {
    std::ostringstream s;
    s << "<plugin.CvImportModule> An exception occured creating ImportModule " << (typeName ? typeName : "")
      << " what() returned " << (what ? what : "") << "\n";
    return s.str();
}
