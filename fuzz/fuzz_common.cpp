// The common reading of answers: the value rules of core/json_text.h, the decoding of
// a status and body into an answer or a refusal, and what the user reads of a failure.

#include "fuzz_input.h"

#include "core/failure.h"
#include "core/failure_text.h"
#include "core/json_text.h"
#include "net/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const FuzzInput input = readFuzzInput(data, size);

    for (const QJsonValue &value : input.values) {
        sink(textOf(value));
        sink(numberOf(value));
        if (const std::optional<qint64> whole = integerOf(value))
            sink(double(*whole));
        sink(isTrue(value) + isMissing(value) + arrayOf(value).size() + objectOf(value).size());
    }
    for (const QJsonObject &object : input.objects()) {
        const JsonRow row(object);
        for (const QString &key : object.keys()) {
            const QByteArray name = key.toUtf8();
            sink(row.text(name.constData()));
            sink(row.number(name.constData()));
            sink(double(row.integer(name.constData(), -1)));
            sink(row.has(name.constData()) + row.flag(name.constData()) + row.list(name.constData()).size());
            sink(row.object(name.constData()).json().size());
        }
    }
    sink(double(decodeList(input.root, [](const JsonRow &row) { return row.text("id"); }).size()));

    // Every status the server could answer with, including ones it never should.
    const int status = input.bytes.isEmpty() ? 500 : 100 + (unsigned char)input.bytes.at(0) * 2;
    for (const int code : {status, 200, 401, 409, 0, -1}) {
        const QJsonObject answer = Transport::decode(code, input.bytes);
        const ApiException refusal{code, answer};
        sink(refusal.message());
        const Failure failure = Failure::server(refusal);
        sink(failure.toString());
        sink(failureText(failure, std::nullopt));
        sink(failureText(failure, QStringLiteral("Internet yo'q")));
    }
    for (const Failure &failure : {Failure::network(input.text(0)), Failure::timeout(input.text(1)),
                                   Failure::format(input.text(2)), Failure::file(input.text(3))}) {
        sink(failureText(failure, std::nullopt));
        sink(failureText(failure, input.text(4)));
    }
    return 0;
}
