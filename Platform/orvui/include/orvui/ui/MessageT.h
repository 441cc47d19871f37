#pragma once
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

namespace orvui::ui {

class UI_Node;

// A notice sent by a node to its subscribers. Concrete messages derive from
// it; receivers find their class with TypeSafeCast.
template <class Sender>
class MessageT {
public:
    explicit MessageT(Sender* sender) : sender_(sender) {}
    virtual ~MessageT() = default;
    MessageT(const MessageT&) = default;
    MessageT& operator=(const MessageT&) = default;

    Sender* GetSender() const { return sender_; }

private:
    Sender* sender_;
};

using NodeMessage = MessageT<UI_Node>;
using ChangeHandler = boost::function<void(NodeMessage*)>;
using ChangeHandlerPtr = boost::shared_ptr<ChangeHandler>;

} // namespace orvui::ui
