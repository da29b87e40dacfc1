// What a partner relay answers over HTTP: the member reader that keeps each
// member's exact text, the Base64 line decoder and the one-line log form.
#include "services/relayjson.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto members = services::rawMembers(answer)) {
        for (auto it = members->cbegin(); it != members->cend(); ++it) services::rawMembers(it.value());
    }
    const QByteArray decoded = services::fromBase64Lines(answer);
    // What we encode reads back exactly.
    if (services::fromBase64Lines(services::base64Lines(answer)) != answer) __builtin_trap();
    (void)decoded;
    (void)services::loggableAnswer(answer, 256);
    return 0;
}
