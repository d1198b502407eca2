#ifndef OFXS_MESSAGE_H
#define OFXS_MESSAGE_H

// Message types and replies of the host's message suite.

namespace OFX {
namespace Message {

enum MessageTypeEnum { eMessageFatal, eMessageError, eMessageWarning, eMessageMessage, eMessageLog, eMessageQuestion };

enum MessageReplyEnum { eMessageReplyOK, eMessageReplyYes, eMessageReplyNo, eMessageReplyFailed };

}  // namespace Message
}  // namespace OFX

#endif  // OFXS_MESSAGE_H
