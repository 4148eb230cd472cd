#pragma once

#include <string>
#include <utility>

// What a step that can fail returns: success, or a one-line reason for the user. It must be
// looked at: a call that drops it does not compile.
namespace korvel::render
{
    class [[nodiscard]] Outcome
    {
    public:
        Outcome() = default;   // success

        static Outcome failure (std::string reason)
        {
            Outcome o;
            o.reason = reason.empty() ? std::string ("failed") : std::move (reason);
            return o;
        }

        bool failed() const noexcept { return ! reason.empty(); }
        const std::string& error() const noexcept { return reason; }

    private:
        std::string reason;
    };
}
