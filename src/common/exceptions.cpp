/*
 * Gives a caught exception a readable name by trying dynamic casts in order and returning at the
 * first match. Derived types must stay ahead of their bases, such as out_of_range before
 * logic_error.
 */
#include "common/exceptions.h"

#include <ios>
#include <new>
#include <typeinfo>

namespace Exceptions {

std::string class_name_of(const std::exception& e) {
    // Error derives from runtime_error, so tested later it would lose its own name.
    if (auto* own = dynamic_cast<const Error*>(&e)) return own->class_name();
    if (dynamic_cast<const std::bad_alloc*>(&e)) return "OutOfMemory";
    if (dynamic_cast<const std::ios_base::failure*>(&e)) return "InOutError";
    if (dynamic_cast<const std::bad_cast*>(&e)) return "InvalidCast";
    if (dynamic_cast<const std::out_of_range*>(&e)) return "RangeError";
    if (dynamic_cast<const std::length_error*>(&e)) return "RangeError";
    if (dynamic_cast<const std::invalid_argument*>(&e)) return "ConvertError";
    if (dynamic_cast<const std::overflow_error*>(&e)) return "RangeError";
    if (dynamic_cast<const std::logic_error*>(&e)) return "LogicError";
    if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
    return "Exception";
}

}  // namespace Exceptions
