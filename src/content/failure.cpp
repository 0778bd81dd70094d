// The label that stands where an element can't be shown: an element of an unknown type, or one
// that the toolkit refused.
#include <string>

#include "content/element.hpp"
#include "content/grid.hpp"
#include "core/log.hpp"
#include "core/readings.hpp"

namespace content {

namespace {

class Failure : public Element {
  public:
    Failure(Slot slot, std::string message)
        : Element("failure", std::move(slot)), message_(std::move(message)) {}

    // Without a message of its own, the element's type is the failure.
    void build(Builder& builder, const Json& element, const Json&) override {
        if (message_.empty()) {
            message_ = unknown_type_message(element);
            logger::error(message_);
        }
        builder.add_failure_label(*this, message_, Kind::failure);
    }

  private:
    std::string message_;
};

}  // namespace

std::unique_ptr<Element> make_failure(Slot slot, std::string message) {
    return std::make_unique<Failure>(std::move(slot), std::move(message));
}

}  // namespace content
