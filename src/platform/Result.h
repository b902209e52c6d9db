#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// An error as a value: a domain and code the program can test, the native code that caused
// it (an SQLite extended result code or an errno), and the texts an alert shows.
struct Error
{
    QString domain;
    int code = 0;
    QString description;
    QString failureReason;
    int nativeCode = 0;

    static Error make(const QString &domain, int code, const QString &description,
                      const QString &failureReason = {}, int nativeCode = 0)
    {
        return Error{domain, code, description, failureReason, nativeCode};
    }

    // The text an alert shows: the description, then the reason when there is one.
    QString displayText() const
    {
        return failureReason.isEmpty() ? description : description + u'\n' + failureReason;
    }
};

namespace ErrorDomain {
inline const QString Borvane = QStringLiteral("BORVANE");
inline const QString Store = QStringLiteral("VorloStore");
inline const QString File = QStringLiteral("VorloFile");
inline const QString Network = QStringLiteral("VorloNetwork");
inline const QString Format = QStringLiteral("VorloFormat");
} // namespace ErrorDomain

// Shaped like std::expected: holds either a value or an Error.
template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool hasValue() const { return m_data.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T &value() & { return std::get<0>(m_data); }
    const T &value() const & { return std::get<0>(m_data); }
    // By value, so that `for (auto x : fetch().value())` does not refer into a dead temporary.
    T value() && { return std::get<0>(std::move(m_data)); }
    T valueOr(T fallback) const { return hasValue() ? std::get<0>(m_data) : std::move(fallback); }

    const Error &error() const { return std::get<1>(m_data); }

    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }
    T operator*() && { return std::move(*this).value(); }

private:
    std::variant<T, Error> m_data;
};

template<>
class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool hasValue() const { return !m_error.has_value(); }
    explicit operator bool() const { return hasValue(); }
    const Error &error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};
