// Names as a folder may hold them, any bytes: in a language's collation and with none, the
// order is antisymmetric and zero only for the same bytes, and quick keys order as the
// collation's own keys do.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/NameOrder.h"

namespace {

struct Orders {
    NameOrder Quick = NameOrder::ForLocale("cs_CZ.UTF-8");
    NameOrder Full = NameOrder::ForLocale("cs_CZ.UTF-8");
    NameOrder None = NameOrder::ForLocale("C");
    Orders() { Full.DisableQuickKeys(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Orders* orders = new Orders;
    FuzzedDataProvider input(data, size);
    const std::string a = input.ConsumeRandomLengthString(400);
    const std::string b = input.ConsumeRemainingBytesAsString();
    for (const NameOrder* order : {&orders->Quick, &orders->Full, &orders->None}) {
        const int ab = order->Compare(a, b);
        if (ab != -order->Compare(b, a) || (ab == 0) != (a == b))
            __builtin_trap();
    }
    if (orders->Quick.Compare(a, b) != orders->Full.Compare(a, b))
        __builtin_trap();
    return 0;
}
