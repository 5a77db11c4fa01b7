// The listings on the benchmark-size company: /stok and /cari with a term that about 2% of the
// descriptions and titles carry, one client at a time and eight at once, through the real endpoint
// (the headless service as a child process, on loopback), against the db layer alone running the
// same statement and reading every value the handler reads. Then /stok with the empty term (every
// card, every picture) with the service's peak resident memory.
//
//   bench/listing_bench.sh [build-folder] [--tsql] [benchmark flags]
//   listing_bench --folder=DIR --server=PATH [benchmark flags]
//   listing_bench --sunucu=SERVER [--kullanici=USER --parola=PASSWORD] --server=PATH [flags]
//
// DIR holds QZ_BENCH.sqlite (qzdemo --scale bench --company BENCH --out DIR); SERVER is a server
// setting as the settings file has it (a SQL Server with the company database QZ_BENCH, for
// instance); PATH is qzwebserver. Prints Google Benchmark's table, then each listing's rows, reply
// size and times, the ratio of the service's end-to-end time to the db layer's, and the memory
// figures with their targets. The handler column is the listing's handler called in this process
// (db layer and reply document, no HTTP): where the service's extra time goes.
#include "base/Platform.h"
#include "db/Database.h"
#include "db/Query.h"
#include "http/TWebRequest.h"
#include "http/TWebResponse.h"
#include "log/LogSink.h"
#include "support/Files.h"
#include "support/HeadlessService.h"
#include "support/RawHttpClient.h"
#include "web/ListingStatements.h"
#include "web/ServiceContext.h"
#include "web/TWebModule1.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <asio.hpp>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using asio::ip::tcp;

// Every value the handler reads from a row, read the same way, without turning it into text.
void ReadStockRow(qz::db::Query& q) {
    benchmark::DoNotOptimize(q.fieldByName("Kod").asString());
    benchmark::DoNotOptimize(q.fieldByName("Aciklama").asString());
    benchmark::DoNotOptimize(q.fieldByName("Fiyat1").asFloat());
    benchmark::DoNotOptimize(q.fieldByName("Mik").asFloat());
    benchmark::DoNotOptimize(q.fieldByName("Birim").asString());
    benchmark::DoNotOptimize(q.fieldByName("Kdv").asInteger());
    benchmark::DoNotOptimize(q.fieldByName("Resim").asBytes().size());
}

void ReadCustomerRow(qz::db::Query& q) {
    benchmark::DoNotOptimize(q.fieldByName("Kod").asString());
    benchmark::DoNotOptimize(q.fieldByName("Unvan").asString());
    benchmark::DoNotOptimize(q.fieldByName("Gsm").asString());
    benchmark::DoNotOptimize(q.fieldByName("Bakiye").asFloat());
}

using Handler = void (*)(qz::ServiceContext&, const qz::TWebRequest&, qz::TWebResponse&, bool&);

struct Listing {
    const char* path;  // "/stok"
    Handler handler;
    std::string_view statement;  // the handler's own, from web/ListingStatements.h
    void (*readRow)(qz::db::Query&);
    const char* table;   // the table the term is chosen from
    const char* column;  // the searched text
};

const Listing kStock{.path = "/stok",
                     .handler = &qz::TWebModule1::WebModule1QueryAction,
                     .statement = qz::kStockStatement,
                     .readRow = ReadStockRow,
                     .table = "StokKart",
                     .column = "Aciklama"};
const Listing kCustomers{.path = "/cari",
                         .handler = &qz::TWebModule1::WebModule1CariAction,
                         .statement = qz::kCustomerStatement,
                         .readRow = ReadCustomerRow,
                         .table = "CariKart",
                         .column = "Unvan"};

// --- The db layer alone.

std::size_t RunStatement(qz::db::Database& database, const Listing& listing,
                         const std::string& term) {
    auto session = database.lock();
    qz::db::Query& query = session.query();
    query.setSql(std::string(listing.statement));
    query.bindText(qz::kPatternParameter, "%" + term + "%");
    query.open();
    std::size_t rows = 0;
    while (!query.eof()) {
        listing.readRow(query);
        ++rows;
        query.next();
    }
    return rows;
}

std::vector<std::string> ColumnTexts(qz::db::Database& database, const Listing& listing) {
    auto session = database.lock();
    qz::db::Query& query = session.query();
    query.setSql(std::string("SELECT ") + listing.column + " FROM " + listing.table);
    query.open();
    std::vector<std::string> texts;
    while (!query.eof()) {
        texts.push_back(query.fieldByName(listing.column).asString());
        query.next();
    }
    return texts;
}

// --- The term: a word, or two words in a row, of the searched column that the nearest share of
// rows carries under LIKE's rule on this engine (ASCII letters without regard to case).

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

struct Term {
    std::string text;
    double share = 0;
};

Term TermNearShare(const std::vector<std::string>& texts, double share) {
    std::set<std::string> candidates;
    for (const std::string& text : texts) {
        std::istringstream words(text);
        std::string previous;
        std::string word;
        while (words >> word) {
            candidates.insert(word);
            if (!previous.empty()) {
                candidates.insert(previous + " " + word);
            }
            previous = word;
        }
    }
    std::vector<std::string> lowered;
    lowered.reserve(texts.size());
    for (const std::string& text : texts) {
        lowered.push_back(AsciiLower(text));
    }
    Term best;
    double bestDistance = 2;
    for (const std::string& candidate : candidates) {
        const std::string needle = AsciiLower(candidate);
        const auto hits = std::count_if(lowered.begin(), lowered.end(), [&](const std::string& t) {
            return t.find(needle) != std::string::npos;
        });
        const double got = static_cast<double>(hits) / static_cast<double>(texts.size());
        // Letters only: a term with LIKE's wildcards or punctuation says less about the search.
        const bool plain = candidate.find_first_of("%_[].'0123456789") == std::string::npos;
        if (plain && std::abs(got - share) < bestDistance) {
            bestDistance = std::abs(got - share);
            best = {candidate, got};
        }
    }
    return best;
}

// --- HTTP on loopback: one request per connection, read until the server closes.

// A client that keeps its receive buffer between requests, so that its own memory costs nothing
// after the first reply: what is timed is the service.
class Client {
  public:
    // Sends one request and reads until the server closes; the reply stays here until the next.
    void get(std::uint16_t port, const std::string& target) {
        received_.clear();
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect({asio::ip::address_v4::loopback(), port});
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: bench\r\n\r\n";
        asio::write(socket, asio::buffer(request));
        for (;;) {
            if (received_.capacity() - received_.size() < kRead) {
                received_.reserve(2 * received_.capacity() + kRead);
            }
            const std::size_t before = received_.size();
            received_.resize(received_.capacity());
            asio::error_code error;
            const std::size_t got = socket.read_some(
                asio::buffer(received_.data() + before, received_.size() - before), error);
            received_.resize(before + got);
            if (error) {
                break;
            }
        }
    }

    std::string status() const { return received_.substr(0, received_.find("\r\n")); }
    std::string_view body() const {
        const std::size_t head = received_.find("\r\n\r\n");
        return head == std::string::npos ? std::string_view()
                                         : std::string_view(received_).substr(head + 4);
    }
    // Row objects in the body.
    std::size_t rows() const {
        const std::string_view text = body();
        std::size_t count = 0;
        for (std::size_t at = text.find("{\"Kod\":"); at != std::string_view::npos;
             at = text.find("{\"Kod\":", at + 1)) {
            ++count;
        }
        return count;
    }

  private:
    static constexpr std::size_t kRead = 1 << 20;
    std::string received_;
};

std::string Percent(const std::string& text) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const char byte : text) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// --- The service: the headless program on its own settings file, as an operator runs it,
// started as the program's own tests start it.

class ServiceProcess {
  public:
    ServiceProcess(const QString& server, const qz::db::ConnectionSettings& settings)
        : port_(qz::test::FreePort()) {
        if (!folder_.isValid()) {
            throw std::runtime_error("cannot make a folder for the service");
        }
        qz::test::WriteFile(
            folder_.filePath(QStringLiteral("Velkor.INI")),
            QStringLiteral("[MSSQL]\r\nSunucu=%1\r\nKullanici=%2\r\nParola=%3\r\n"
                           "Firma=%4\r\n[WebServis]\r\nPort=%5\r\n")
                .arg(settings.server, settings.user, settings.password, settings.company)
                .arg(port_)
                .toUtf8());
        service_ = std::make_unique<qz::test::HeadlessService>(server, folder_.path());
        QProcess& process = service_->process();
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(folder_.filePath(QStringLiteral("service.err")));
        service_->start();
        if (!service_->waitUntilServing(port_)) {
            throw std::runtime_error("the service does not answer on its port");
        }
    }

    std::uint16_t port() const { return port_; }
    qint64 pid() const { return service_->process().processId(); }

  private:
    QTemporaryDir folder_;
    std::uint16_t port_;
    std::unique_ptr<qz::test::HeadlessService> service_;
};

// --- Resident memory of a process (Linux /proc); nothing elsewhere.

std::optional<double> PeakResidentMiB(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            long kib = 0;
            const char* begin = line.c_str() + line.find_first_of("0123456789");
            std::from_chars(begin, line.c_str() + line.size(), kib);
            return static_cast<double>(kib) / 1024.0;
        }
    }
    return std::nullopt;
}

// The peak starts again from the present resident size.
bool ResetPeakResident(qint64 pid) {
    std::ofstream clear("/proc/" + std::to_string(pid) + "/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

// --- The run.

class NoLog : public qz::LogSink {
  public:
    void AppendLogLine(const QString&) override {}
};

// The handlers' view of the service, over the bench's own connection.
class BenchContext : public qz::ServiceContext {
  public:
    explicit BenchContext(qz::db::Database& database) : database_(database) {}
    qz::LogSink& log() override { return log_; }
    bool md5Option() const override { return false; }
    qz::db::Database& database() override { return database_; }

  private:
    qz::db::Database& database_;
    NoLog log_;
};

struct Session {
    qz::db::Database database;
    BenchContext context{database};
    std::unique_ptr<ServiceProcess> service;
    Term stockTerm;
    Term customerTerm;
};

void Fail(benchmark::State& state, const std::string& why) {
    state.SkipWithError(why.c_str());
}

// The handler itself, in this process: the db layer and the reply document, without HTTP.
void InProcess(benchmark::State& state, Session& run, const Listing& listing,
               const std::string& term) {
    const qz::TWebRequest request("GET", "HTTP/1.1", "ara=" + Percent(term),
                                  QString::fromLatin1(listing.path), {});
    std::size_t bytes = 0;
    for (auto _ : state) {
        qz::TWebResponse response;
        bool handled = true;
        listing.handler(run.context, request, response, handled);
        bytes = response.content().size();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Each iteration runs the statement through the db layer `clients` times in a row, then sends
// `clients` requests at once to the service, which serves them one after the other under its
// query lock; the two are timed apart. Side by side in every iteration, both see the same state
// of the machine, so their ratio holds when the machine's speed drifts. With `memory`, the
// service's peak resident size is taken around each request, from the size it had before.
void Paired(benchmark::State& state, Session& run, const Listing& listing, const std::string& term,
            int clients, bool memory) {
    const std::string target = std::string(listing.path) + "?ara=" + Percent(term);
    const qint64 pid = run.service->pid();
    std::vector<Client> replies(static_cast<std::size_t>(clients));
    double db = 0;
    double http = 0;
    double peak = 0;
    std::size_t dbRows = 0;
    for (auto _ : state) {
        const Clock::time_point dbStart = Clock::now();
        for (int i = 0; i < clients; ++i) {
            dbRows = RunStatement(run.database, listing, term);
        }
        db += Seconds(Clock::now() - dbStart);
        if (memory && !ResetPeakResident(pid)) {
            return Fail(state, "cannot reset the service's peak resident memory");
        }
        const Clock::time_point httpStart = Clock::now();
        if (clients == 1) {
            replies[0].get(run.service->port(), target);
        } else {
            std::vector<std::thread> threads;
            for (Client& client : replies) {
                threads.emplace_back([&] { client.get(run.service->port(), target); });
            }
            for (std::thread& t : threads) {
                t.join();
            }
        }
        http += Seconds(Clock::now() - httpStart);
        if (memory) {
            peak = std::max(peak, PeakResidentMiB(pid).value_or(0));
        }
    }
    for (const Client& reply : replies) {
        if (reply.status() != "HTTP/1.1 200 OK" || reply.body() != replies[0].body()) {
            return Fail(state, "a reply was not the listing: " + reply.status());
        }
    }
    using benchmark::Counter;
    state.counters["db_ms"] = Counter(db * 1000, Counter::kAvgIterations);
    state.counters["http_ms"] = Counter(http * 1000, Counter::kAvgIterations);
    state.counters["ratio"] = db > 0 ? http / db : 0;
    state.counters["db_rows"] = static_cast<double>(dbRows);
    state.counters["rows"] = static_cast<double>(replies[0].rows());
    state.counters["reply_bytes"] = static_cast<double>(replies[0].body().size());
    if (memory) {
        const double replyMiB = static_cast<double>(replies[0].body().size()) / (1024.0 * 1024.0);
        state.counters["peak_MiB"] = peak;
        state.counters["limit_MiB"] = 3 * replyMiB + 50;
    }
}

// Keeps each benchmark's time per iteration (the median when repeated) and its counters.
class CollectingReporter : public benchmark::ConsoleReporter {
  public:
    struct Figure {
        double milliseconds = 0;
        std::map<std::string, double> counters;
        bool fromMedian = false;
        bool failed = false;
    };

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string name = r.run_name.function_name;
            Figure& f = figures_[name];
            if (r.error_occurred) {
                f.failed = true;
                continue;
            }
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (median || (r.run_type == Run::RT_Iteration && !f.fromMedian)) {
                f.milliseconds = r.GetAdjustedRealTime();
                f.fromMedian = median;
                for (const auto& [key, counter] : r.counters) {
                    f.counters[key] = counter.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    const Figure* find(const std::string& name) const {
        const auto it = figures_.find(name);
        return it == figures_.end() || it->second.failed ? nullptr : &it->second;
    }

  private:
    std::map<std::string, Figure> figures_;
};

std::string Name(const char* side, const Listing& listing, const std::string& what) {
    return std::string(side) + listing.path + "/" + what;
}

void PrintSummary(const CollectingReporter& reporter, const Session& run) {
    std::printf(
        "\nListing  term                  rows  reply bytes   db ms  handler ms  1 client ms "
        "(ratio)  8 clients ms (ratio to 8 x db)\n");
    const struct {
        const Listing& listing;
        const Term& term;
    } lines[] = {{kStock, run.stockTerm}, {kCustomers, run.customerTerm}};
    bool timeMet = true;
    for (const auto& line : lines) {
        const auto* handler = reporter.find(Name("handler", line.listing, line.term.text));
        const auto* one =
            reporter.find(Name("paired", line.listing, line.term.text + "/clients:1"));
        const auto* eight =
            reporter.find(Name("paired", line.listing, line.term.text + "/clients:8"));
        if (one == nullptr || eight == nullptr) {
            std::printf("%-8s (not measured)\n", line.listing.path);
            timeMet = false;
            continue;
        }
        const auto& c1 = one->counters;
        const auto& c8 = eight->counters;
        timeMet = timeMet && c1.at("ratio") <= 1.25 && c8.at("ratio") <= 1.25;
        char quoted[96];
        std::snprintf(quoted, sizeof quoted, "\"%s\" %.1f%%", line.term.text.c_str(),
                      line.term.share * 100);
        std::printf("%-8s %-20s %5.0f %12.0f %7.2f %11.2f %12.2f (%.2f) %13.2f (%.2f)\n",
                    line.listing.path, quoted, c1.at("rows"), c1.at("reply_bytes"), c1.at("db_ms"),
                    handler != nullptr ? handler->milliseconds : 0.0, c1.at("http_ms"),
                    c1.at("ratio"), c8.at("http_ms"), c8.at("ratio"));
        if (c1.at("db_rows") != c1.at("rows")) {
            std::printf("  rows differ: the db layer read %.0f, the reply lists %.0f\n",
                        c1.at("db_rows"), c1.at("rows"));
            timeMet = false;
        }
    }
    bool memoryMet = false;
    if (const auto* all = reporter.find(Name("paired", kStock, "(every card)/clients:1"))) {
        const auto& c = all->counters;
        std::printf("%-8s %-20s %5.0f %12.0f %7.2f %11s %12.2f (%.2f)\n", kStock.path,
                    "(empty: every card)", c.at("rows"), c.at("reply_bytes"), c.at("db_ms"), "",
                    c.at("http_ms"), c.at("ratio"));
        memoryMet = c.at("peak_MiB") > 0 && c.at("peak_MiB") <= c.at("limit_MiB");
        std::printf(
            "\nPeak resident memory of the service during /stok with every card: %.1f MiB "
            "(reply %.1f MiB; target at most 3 x reply + 50 MiB = %.1f MiB): %s\n",
            c.at("peak_MiB"), c.at("reply_bytes") / (1024.0 * 1024.0), c.at("limit_MiB"),
            memoryMet ? "met" : "NOT met");
    }
    std::printf("Time target (service end to end at most 1.25 x the db layer, 2%% terms): %s\n",
                timeMet ? "met" : "NOT met");
}

std::optional<std::string> TakeOption(std::vector<char*>& args, const std::string& name) {
    const std::string prefix = "--" + name + "=";
    for (auto it = args.begin(); it != args.end(); ++it) {
        const std::string arg = *it;
        if (arg.rfind(prefix, 0) == 0) {
            args.erase(it);
            return arg.substr(prefix.size());
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    // As the service: the drivers below compare their keywords under the C locale.
    qz::platform::NeutralizeLocaleEnvironment();
    QCoreApplication app(argc, argv);
    qz::platform::UseNeutralCLocale();
    std::vector<char*> args(argv, argv + argc);
    const std::optional<std::string> folder = TakeOption(args, "folder");
    const std::optional<std::string> sunucu = TakeOption(args, "sunucu");
    const std::optional<std::string> kullanici = TakeOption(args, "kullanici");
    const std::optional<std::string> parola = TakeOption(args, "parola");
    const std::optional<std::string> server = TakeOption(args, "server");
    if (folder.has_value() == sunucu.has_value() || !server) {
        std::fputs(
            "usage: listing_bench --folder=DIR --server=PATH [benchmark flags]\n"
            "       listing_bench --sunucu=SERVER [--kullanici=USER --parola=PASSWORD] "
            "--server=PATH [benchmark flags]\n"
            "  DIR holds QZ_BENCH.sqlite (qzdemo --scale bench --company BENCH --out DIR),\n"
            "  SERVER is a server setting whose company database is QZ_BENCH,\n"
            "  PATH is the qzwebserver program. bench/listing_bench.sh does both.\n",
            stderr);
        return 2;
    }
    const qz::db::ConnectionSettings settings{
        folder ? QStringLiteral("sqlite:") + QDir(QString::fromStdString(*folder)).absolutePath()
               : QString::fromStdString(*sunucu),
        QString::fromStdString(kullanici.value_or("")), QString::fromStdString(parola.value_or("")),
        QStringLiteral("BENCH")};
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 2;
    }

    Session run;
    try {
        run.database.lock().openCompany(settings);
        run.stockTerm = TermNearShare(ColumnTexts(run.database, kStock), 0.02);
        run.customerTerm = TermNearShare(ColumnTexts(run.database, kCustomers), 0.02);
        run.service = std::make_unique<ServiceProcess>(QString::fromStdString(*server), settings);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "listing_bench: %s\n", e.what());
        return 1;
    }

    for (const auto& [listing, term] :
         {std::pair<const Listing*, const Term*>{&kStock, &run.stockTerm},
          std::pair<const Listing*, const Term*>{&kCustomers, &run.customerTerm}}) {
        const Listing& l = *listing;
        const std::string text = term->text;
        benchmark::RegisterBenchmark(
            Name("handler", l, text).c_str(),
            [&run, &l, text](benchmark::State& s) { InProcess(s, run, l, text); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        for (int clients : {1, 8}) {
            benchmark::RegisterBenchmark(
                Name("paired", l, text + "/clients:" + std::to_string(clients)).c_str(),
                [&run, &l, text, clients](benchmark::State& s) {
                    Paired(s, run, l, text, clients, false);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark(
        Name("paired", kStock, "(every card)/clients:1").c_str(),
        [&run](benchmark::State& s) { Paired(s, run, kStock, std::string(), 1, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(3);

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintSummary(reporter, run);
    return 0;
}
