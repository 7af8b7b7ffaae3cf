/*
 * Result holds either a value (variant index 0) or an error (index 1), and the implicit
 * constructors let a fallible function simply return a T or an E. The void specialisation keeps
 * only an optional error, so a default-built Result<void> is a success. Callers test ok() or the
 * bool conversion before reading value() or error().
 */
#pragma once
// Errors are values inside the library: every fallible operation returns a Result.
// Only the Python binding turns errors into exceptions.

#include <optional>
#include <utility>
#include <variant>

#include "vorn/core/error.hpp"

namespace vorn {

template <class T, class E = PdfError>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Reading the value while an error is held throws std::bad_variant_access from std::get; the
    // same holds for error() on a success.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    T& operator*() & { return std::get<0>(state_); }
    const T& operator*() const& { return std::get<0>(state_); }

    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    bool ok() const { return !error_.has_value(); }
    explicit operator bool() const { return ok(); }
    const E& error() const& { return *error_; }
    E&& error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

using Status = Result<void>;

}  // namespace vorn
