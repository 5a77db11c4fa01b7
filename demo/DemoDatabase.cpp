/*
 * Fills a new SQLite database with made-up stock cards, movements, customer accounts, transactions
 * and representatives, at a small demo scale or a large bench scale. Writer owns the connection,
 * each Insert holds one prepared statement on it, and Generator draws values from a single Random
 * stream and feeds them to the Inserts row by row, counting as it goes. WriteDemoDatabase sets the
 * order: schema first, because the statements are prepared against existing tables, then the rows
 * in one transaction, then commit and close. All this happens in a ".part" file, which takes the
 * target's name only at the end.
 */
#include "demo/DemoDatabase.h"

#include "demo/PngWriter.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qz::demo {
namespace {

// A small fixed-seed generator (SplitMix64): the same rows on every platform and compiler.
class Random {
  public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // Each call moves the state on by a fixed step and mixes a copy of it. Adding, dropping or
    // reordering a draw anywhere therefore changes the values drawn after it. The unsigned
    // arithmetic wraps by definition.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. bound-1
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    // 0 is never true and 100 always is; either way one number is used up.
    bool chance(int percent) { return below(100) < percent; }
    // One element, drawn with below(size).
    template <class Items>
    const auto& pick(const Items& items) {
        // The list must not be empty, since below() divides by its size. The result refers into
        // the list, and changing a list's length or order changes the generated rows.
        return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
    }

  private:
    std::uint64_t state_;
};

// One entry of the fixed catalogue from which the generated cards are derived; the texts are
// literals, so the pointers stay valid throughout.
struct Product {
    const char* name;
    const char* unit;
    int kdv;
    int priceCents;  // per unit: a kilogram, a litre, a metre, a piece or a case of 12
    // Chooses between kFoodVariants and kGoodsVariants for the second word of the description.
    bool food;
    const char* piece;  // the package of a piece ("830 g"), empty when there is none
};

// Basic foods carry 1 %, other foods and some goods 10 %, everything else 20 %.
constexpr std::array<Product, 44> kProducts = {{
    {"Çay", "KG", 1, 18500, true, ""},
    {"Toz Şeker", "KG", 1, 3250, true, ""},
    {"Ayçiçek Yağı", "LT", 1, 6490, true, ""},
    {"Zeytinyağı", "LT", 1, 32900, true, ""},
    {"Baldo Pirinç", "KG", 1, 7450, true, ""},
    {"Kırmızı Mercimek", "KG", 1, 5290, true, ""},
    {"Nohut", "KG", 1, 6100, true, ""},
    {"Pilavlık Bulgur", "KG", 1, 3390, true, ""},
    {"Buğday Unu", "KG", 1, 2150, true, ""},
    {"Burgu Makarna", "KOLİ", 1, 42000, true, ""},
    {"Domates Salçası", "ADET", 1, 8975, true, "830 g"},
    {"Beyaz Peynir", "KG", 1, 28950, true, ""},
    {"Kaşar Peyniri", "KG", 1, 38900, true, ""},
    {"Günlük Süt", "LT", 1, 3495, true, ""},
    {"Süzme Yoğurt", "KG", 1, 7990, true, ""},
    {"Tereyağı", "KG", 1, 42500, true, ""},
    {"Çiçek Balı", "KG", 1, 55000, true, ""},
    {"Vişne Reçeli", "ADET", 1, 9450, true, "380 g"},
    {"Türk Kahvesi", "ADET", 1, 11250, true, "100 g"},
    {"Kangal Sucuk", "KG", 10, 64900, true, ""},
    {"Yeşil Zeytin", "KG", 1, 21500, true, ""},
    {"Fındık Ezmesi", "ADET", 10, 13990, true, "350 g"},
    {"Maden Suyu", "KOLİ", 10, 14400, true, ""},
    {"Meyve Suyu", "KOLİ", 10, 21600, true, ""},
    {"Çamaşır Deterjanı", "ADET", 20, 18990, false, "4 kg"},
    {"Bulaşık Süngeri", "ADET", 20, 2450, false, "3'lü"},
    {"Sıvı Sabun", "LT", 20, 6990, false, ""},
    {"Elektrik Kablosu", "MT", 20, 1875, false, ""},
    {"Bahçe Hortumu", "MT", 20, 2290, false, ""},
    {"Polyester Halat", "MT", 20, 1150, false, ""},
    {"Pamuklu Kumaş", "MT", 10, 12500, false, ""},
    {"Banyo Havlusu", "ADET", 10, 15900, false, "70x140"},
    {"İnşaat Çivisi", "KG", 20, 8990, false, ""},
    {"Sunta Vidası", "KOLİ", 20, 34900, false, ""},
    {"Plastik Boya", "LT", 20, 24500, false, ""},
    {"Ahşap Tutkalı", "ADET", 20, 7450, false, "500 g"},
    {"LED Ampul", "ADET", 20, 4990, false, "9 W"},
    {"Kalem Pil", "KOLİ", 20, 28800, false, ""},
    {"Spiralli Defter", "ADET", 10, 3450, false, "A4"},
    {"Tükenmez Kalem", "KOLİ", 10, 25000, false, ""},
    {"Çöp Poşeti", "KOLİ", 20, 16800, false, ""},
    {"Islak Mendil", "KOLİ", 20, 31200, false, ""},
    {"Kedi Maması", "KG", 20, 11900, false, ""},
    {"Gübre", "KG", 20, 2790, false, ""},
}};

// Both variant lists are used through pick(), so a card spends one draw on its variant whichever
// list applies.
constexpr std::array<const char*, 12> kFoodVariants = {
    "Ekstra",     "Organik", "Doğal",   "Köy",      "Yerli",     "Taze",
    "Geleneksel", "Çiftlik", "Premium", "Ekonomik", "Aile Boyu", "Yöresel"};
constexpr std::array<const char*, 12> kGoodsVariants = {
    "Ekonomik", "Premium",   "Profesyonel", "Standart", "Beyaz", "Siyah",
    "Renkli",   "Büyük Boy", "Küçük Boy",   "İthal",    "Yerli", "Dayanıklı"};

// A case holds so many pieces, with the Turkish suffix of the count; its price follows.
struct CaseSize {
    // Scales the price, which the catalogue gives for 12 pieces.
    int pieces;
    const char* text;
};
constexpr std::array<CaseSize, 4> kCaseSizes = {
    {{6, "6'lı"}, {12, "12'li"}, {20, "20'li"}, {24, "24'lü"}}};

constexpr std::array<const char*, 24> kSurnames = {
    "Yılmaz", "Kaya",    "Demir",  "Şahin",  "Çelik", "Yıldız",  "Yıldırım", "Öztürk",
    "Aydın",  "Özdemir", "Arslan", "Doğan",  "Kılıç", "Aslan",   "Çetin",    "Kara",
    "Koç",    "Kurt",    "Özkan",  "Şimşek", "Güneş", "Erdoğan", "Akgül",    "Ünal"};
constexpr std::array<const char*, 14> kSectors = {
    "Gıda",      "Tekstil",  "İnşaat",   "Otomotiv",  "Elektrik", "Mobilya",  "Tarım",
    "Kırtasiye", "Nakliyat", "Hırdavat", "Kuruyemiş", "Ambalaj",  "Temizlik", "Züccaciye"};
constexpr std::array<const char*, 5> kCompanyForms = {"Ltd. Şti.", "A.Ş.", "Ticaret",
                                                      "ve Ortakları", "Sanayi Ltd. Şti."};

constexpr std::array<const char*, 10> kMobilePrefixes = {"0532", "0533", "0535", "0542", "0544",
                                                         "0505", "0555", "0541", "0553", "0506"};

// Amounts are whole cents, stored as the ERP's floating columns.
double Money(std::int64_t cents) {
    // Sums stay in whole cents until this last step, so rounding happens once: 17205 becomes
    // 172.05.
    return static_cast<double>(cents) / 100.0;
}

// Pads with zeros on the left up to `width` digits: ("S", 7, 4) gives "S0007". A longer number is
// kept whole, not cut. Meant for numbers that are not negative, as the zeros would land before a
// minus sign.
std::string Numbered(const char* prefix, int number, int width) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    std::string text(digits, end);
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return prefix + text;
}

// Built as text so that leading zeros survive; each digit costs one draw.
std::string Digits(Random& random, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('0' + random.below(10));
    }
    return text;
}

// A small catalogue picture: a coloured ground, a round mark and the product's stripes.
std::string CataloguePicture(Random& random, int productIndex) {
    constexpr int kSide = 48;
    std::vector<std::uint8_t> rgb(kSide * kSide * 3);
    // Spreads neighbouring catalogue entries around the colour circle: index 1 gives 37 degrees,
    // index 10 gives 370 - 360 = 10.
    const int hue = (productIndex * 37) % 360;
    // One colour channel as a cosine around 150, so between 60 and 240. The three channels sit 120
    // degrees apart: a hue of 37 gives 221, 67 and 160.
    const auto channel = [&](int shift) {
        const double angle = (hue + shift) * 3.14159265358979 / 180.0;
        return static_cast<int>(150 + 90 * std::cos(angle));
    };
    const int r = channel(0), g = channel(120), b = channel(240);
    // The centre lies in 16..31 and the radius in 9..16, so the mark reaches from 0 to 47 at the
    // extremes and stays inside the 48 pixel square.
    const int cx = 16 + random.below(16), cy = 16 + random.below(16), radius = 9 + random.below(8);
    // Between 4 and 8, so the division by it below is never by zero.
    const int stripe = 4 + productIndex % 5;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            std::uint8_t* p = &rgb[static_cast<std::size_t>((y * kSide + x) * 3)];
            // Darkens the ground from 0 in the top row to 47 * 60 / 48 = 58 in the bottom one.
            const int shade = (y * 60) / kSide;
            int pr = r - shade, pg = g - shade, pb = b - shade;
            // Diagonal bands, limited to the rows from 39 down.
            if ((x + y) / stripe % 2 == 0 && y > 38) {
                pr -= 40, pg -= 40, pb -= 40;
            }
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy <= radius * radius) {
                // Overwrites ground and stripes alike. It starts from the unshaded channels, so
                // the mark has one flat colour, lighter where the ground is darker.
                pr = 255 - r / 3, pg = 255 - g / 3, pb = 255 - b / 3;
            }
            // A dark channel can fall below zero, as in 60 - 58 - 40 = -38; without the clamp the
            // cast would wrap that to a bright 218.
            p[0] = static_cast<std::uint8_t>(std::clamp(pr, 0, 255));
            p[1] = static_cast<std::uint8_t>(std::clamp(pg, 0, 255));
            p[2] = static_cast<std::uint8_t>(std::clamp(pb, 0, 255));
        }
    }
    return EncodePng(kSide, kSide, rgb);
}

// A photograph-like picture that does not compress: about 20 KiB.
std::string BenchPicture(Random& random) {
    // 80 * 85 * 3 = 20400 bytes of noise, which the PNG's compression cannot shrink.
    constexpr int kWidth = 80, kHeight = 85;
    std::vector<std::uint8_t> rgb(kWidth * kHeight * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 8) {
        std::uint64_t bits = random.next();
        // Each draw fills eight bytes, lowest byte first, by shifting rather than by copying
        // memory, so the byte order of the machine does not matter. The min() keeps the last group
        // inside the buffer if the size stops being a multiple of eight.
        for (std::size_t j = i; j < std::min(rgb.size(), i + 8); ++j, bits >>= 8) {
            rgb[j] = static_cast<std::uint8_t>(bits);
        }
    }
    return EncodePng(kWidth, kHeight, rgb);
}

// --- SQLite, the few calls the generator needs ---------------------------------------------

struct DbCloser {
    // The result is dropped here, as a deleter cannot report it; Writer::close() is the way that
    // checks it.
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};

// Owns the connection and turns SQLite's error codes into exceptions. It must outlive every Insert
// made on it.
class Writer {
  public:
    explicit Writer(const std::filesystem::path& file) {
        sqlite3* raw = nullptr;
        // SQLite expects the file name in UTF-8 on every platform, while the path's native form
        // may be something else.
        const std::u8string name = file.u8string();
        const std::string utf8(name.begin(), name.end());
        const int rc = sqlite3_open_v2(utf8.c_str(), &raw,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite usually hands back a connection even when opening fails. Taking ownership before
        // the test lets fail() read the message from it and still gets it closed.
        db_.reset(raw);
        if (rc != SQLITE_OK) {
            fail();
        }
    }
    void exec(const char* sql) {
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    sqlite3* get() const { return db_.get(); }
    // The exception copies the message, which belongs to the connection and would be gone once
    // that is closed. Without a connection there is only the fixed text.
    [[noreturn]] void fail() const {
        throw std::runtime_error(db_ ? sqlite3_errmsg(db_.get()) : "cannot open the database");
    }
    void close() {
        // Ownership is given up first so that the destructor does not close a second time; the
        // Writer cannot be used afterwards. SQLite refuses to close while a statement is still
        // open, so all Inserts must be destroyed before this call.
        if (sqlite3_close(db_.release()) != SQLITE_OK) {
            throw std::runtime_error("cannot close the database");
        }
    }

  private:
    std::unique_ptr<sqlite3, DbCloser> db_;
};

// One prepared INSERT, bound column by column and run once per row.
class Insert {
  public:
    // Preparing checks the SQL against the schema, so the table has to exist by now.
    Insert(Writer& writer, const char* sql) : writer_(writer) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(writer.get(), sql, -1, &raw, nullptr) != SQLITE_OK) {
            writer.fail();
        }
        statement_.reset(raw);
    }
    // The binders take no column number: each call fills the next parameter, so the calls must
    // follow the order of the question marks. No value binds NULL. SQLITE_TRANSIENT makes SQLite
    // copy the bytes, so a temporary string may be passed.
    Insert& text(const std::optional<std::string>& value) {
        check(value ? sqlite3_bind_text(statement_.get(), ++column_, value->data(),
                                        static_cast<int>(value->size()), SQLITE_TRANSIENT)
                    : sqlite3_bind_null(statement_.get(), ++column_));
        return *this;
    }
    // An absent value is stored as NULL, which stays distinct from a stored 0.
    Insert& real(std::optional<double> value) {
        check(value ? sqlite3_bind_double(statement_.get(), ++column_, *value)
                    : sqlite3_bind_null(statement_.get(), ++column_));
        return *this;
    }
    Insert& integer(std::optional<std::int64_t> value) {
        check(value ? sqlite3_bind_int64(statement_.get(), ++column_, *value)
                    : sqlite3_bind_null(statement_.get(), ++column_));
        return *this;
    }
    // Bound as a blob rather than text, so the picture's bytes are stored as they are, zero bytes
    // included.
    Insert& blob(const std::optional<std::string>& value) {
        check(value ? sqlite3_bind_blob(statement_.get(), ++column_, value->data(),
                                        static_cast<int>(value->size()), SQLITE_TRANSIENT)
                    : sqlite3_bind_null(statement_.get(), ++column_));
        return *this;
    }
    void run() {
        if (sqlite3_step(statement_.get()) != SQLITE_DONE) {
            writer_.fail();
        }
        // Makes the statement ready for the next row. A reset alone would keep the old values, and
        // a column left unbound would then repeat the previous row's; after clearing it is NULL.
        sqlite3_reset(statement_.get());
        sqlite3_clear_bindings(statement_.get());
        column_ = 0;
    }

  private:
    void check(int rc) {
        if (rc != SQLITE_OK) {
            writer_.fail();
        }
    }
    Writer& writer_;
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> statement_;
    // Number of the last bound parameter. SQLite counts from 1, hence the increment before use.
    int column_ = 0;
};

// The INSERTs for StokKart, CariKart and Plasiyerler name no columns and rely on the order given
// here. StokKal and CariIslem leave out Id, which SQLite then assigns itself.
constexpr const char* kSchema = R"sql(
CREATE TABLE StokKart (Kod TEXT NOT NULL PRIMARY KEY, Aciklama TEXT, Fiyat1 REAL, Birim TEXT,
                       Kdv INTEGER, Resim BLOB);
CREATE TABLE StokKal (Id INTEGER PRIMARY KEY, Skodu TEXT NOT NULL, Giren REAL, Cikan REAL);
CREATE INDEX StokKal_Skodu ON StokKal (Skodu);
CREATE TABLE CariKart (Kod TEXT NOT NULL PRIMARY KEY, Unvan TEXT, Gsm TEXT, Bakiye REAL);
CREATE TABLE CariIslem (Id INTEGER PRIMARY KEY, CariKod TEXT NOT NULL, Borc REAL, Alacak REAL);
CREATE INDEX CariIslem_CariKod ON CariIslem (CariKod);
CREATE TABLE Plasiyerler (Id INTEGER PRIMARY KEY, Kod TEXT, Parola TEXT);
)sql";

// Values of one StokKart row. specialCards() fills it by position, so the order of the fields
// matters as much as their names.
struct Card {
    std::string code;
    std::optional<std::string> description;
    std::optional<double> price;
    std::string unit;
    int kdv = 20;
    std::optional<std::string> picture;
};

// One StokKal line. Either side may be absent or 0, and the generator produces both forms.
struct Movement {
    std::optional<double> in;
    std::optional<double> out;
};

// Produces the rows of all five tables. It must be created after the schema and destroyed before
// the Writer is closed, because its Insert members hold open statements.
class Generator {
  public:
    Generator(Writer& writer, Scale scale)
        : scale_(scale),
          random_(scale == Scale::Demo ? 0x51A7E5EEDULL : 0xBE7C4ULL),
          cards_(writer, "INSERT INTO StokKart VALUES (?, ?, ?, ?, ?, ?)"),
          movements_(writer, "INSERT INTO StokKal (Skodu, Giren, Cikan) VALUES (?, ?, ?)"),
          accounts_(writer, "INSERT INTO CariKart VALUES (?, ?, ?, ?)"),
          transactions_(writer, "INSERT INTO CariIslem (CariKod, Borc, Alacak) VALUES (?, ?, ?)"),
          representatives_(writer, "INSERT INTO Plasiyerler VALUES (?, ?, ?)") {}

    // stock() and customers() draw from the same stream, so swapping them would change the data of
    // both; representatives() draws nothing.
    DemoCounts run() {
        stock();
        customers();
        representatives();
        return counts_;
    }

  private:
    bool bench() const { return scale_ == Scale::Bench; }

    void addCard(const Card& card) {
        cards_.text(card.code)
            .text(card.description)
            .real(card.price)
            .text(card.unit)
            .integer(card.kdv)
            .blob(card.picture)
            .run();
        ++counts_.cards;
        counts_.pictures += card.picture ? 1 : 0;
    }
    // The table has no foreign key, so nothing but the callers ensures that the code belongs to a
    // card.
    void addMovement(const std::string& code, const Movement& m) {
        movements_.text(code).real(m.in).real(m.out).run();
        ++counts_.movements;
    }

    void stock() {
        // The demo scale gets seven more from specialCards(), 197 cards in all.
        const int count = bench() ? 50000 : 190;
        for (int i = 1; i <= count; ++i) {
            const int index = random_.below(static_cast<int>(kProducts.size()));
            const Product& product = kProducts[static_cast<std::size_t>(index)];
            Card card;
            // The width fits the largest number of the scale, so codes sort as text in numeric
            // order: S0001 to S0190, or S00001 to S50000.
            card.code = Numbered("S", i, bench() ? 5 : 4);
            std::string description = product.name;
            description += ' ';
            description +=
                product.food ? random_.pick(kFoodVariants) : random_.pick(kGoodsVariants);
            std::int64_t cents = product.priceCents;
            if (*product.piece != '\0') {
                description += ' ';
                description += product.piece;
            }
            // Compares the characters; comparing the two pointers would compare addresses.
            if (std::string_view(product.unit) == "KOLİ") {
                const CaseSize& size = random_.pick(kCaseSizes);
                description += ' ';
                description += size.text;
                description += " Koli";
                // From the price of 12 to that of the drawn case: 42000 cents become 42000 * 20 /
                // 12 = 70000 for 20 pieces. Multiplying first keeps the whole-number division from
                // losing more than a fraction of a cent.
                cents = cents * size.pieces / 12;
            }
            card.description = description;
            // Varies the price between 80 and 120 percent: 18500 cents at 93 percent are 17205,
            // stored as 172.05.
            card.price = Money(cents * (80 + random_.below(41)) / 100);
            card.unit = product.unit;
            card.kdv = product.kdv;
            if (bench()) {
                // Every tenth card carries a 20 KiB picture: 5,000 in all.
                if (i % 10 == 0) {
                    card.picture = BenchPicture(random_);
                }
            } else if (!random_.chance(12)) {
                // About 12 in 100 demo cards stay without a picture, so both cases occur. The
                // catalogue index sets the colours, while the draws move and size the mark.
                card.picture = CataloguePicture(random_, index);
            }
            addCard(card);
            stockMovements(card.code);
        }
        // Placed after the loop, so that these cards' draws do not shift those of the numbered
        // cards.
        if (!bench()) {
            specialCards();
        }
    }

    void stockMovements(const std::string& code) {
        // Bench: exactly ten lines a card. Demo: none to seven, a tenth of the cards none.
        const int lines = bench() ? 10 : (random_.chance(10) ? 0 : 1 + random_.below(7));
        for (int j = 0; j < lines; ++j) {
            Movement m;
            // The first line always brings goods in, and for it the chance is not even drawn.
            // Later lines do so in 55 of 100 cases.
            if (j == 0 || random_.chance(55)) {
                // Whole units from 1 to 200; the unused side is NULL in a fifth of the cases and 0
                // otherwise.
                m.in = Money((1 + random_.below(200)) * 100);
                m.out = random_.chance(20) ? std::nullopt : std::optional<double>(0);
            } else {
                m.in = random_.chance(20) ? std::nullopt : std::optional<double>(0);
                // Quarter steps from 0.25 to 10, so stock figures with fractions occur.
                m.out = Money((1 + random_.below(40)) * 25);
            }
            addMovement(code, m);
        }
    }

    // Cards that show the listing's edge cases.
    void specialCards() {
        // Single quotes in the description, and a fractional stock of 10 - 2.5 = 7.5.
        addCard({"S9001", "Kuzu Ciğer 'Özel' Kesim", 12.5, "KG", 1, std::nullopt});
        addMovement("S9001", {10.0, 2.5});
        // Carries a percent sign and double quotes. The price has three decimals, and as a double
        // 1.005 lies slightly below that value, which shows in rounding to cents.
        addCard({"S9002", "%100 Pamuk \"Lüks\" Havlu", 1.005, "ADET", 10,
                 CataloguePicture(random_, 31)});
        addMovement("S9002", {24.0, std::nullopt});
        // More goes out than came in: 24 - 30 = -6, with NULL on the other side of both lines.
        addMovement("S9002", {std::nullopt, 30.0});
        // No price and no movement at all; the next card has a price but no description.
        addCard({"S9003", "Fiyatsız Numune Ürün", std::nullopt, "ADET", 20, std::nullopt});
        addCard({"S9004", std::nullopt, 99.9, "ADET", 20, std::nullopt});
        addCard({"S9005", "İĞÜŞÖÇ ığüşöç Harf Deneme Kartı", 7.0, "MT", 20,
                 CataloguePicture(random_, 5)});
        addMovement("S9005", {3.125, 0.0});
        // An underscore and square brackets in the name, characters that can have a meaning in
        // search patterns. Its movements cancel to 0, unlike S9007, which has none.
        addCard({"S9006", "Yarım_Alt Çizgi [Köşeli] Ürün", 3.5, "LT", 10, std::nullopt});
        addMovement("S9006", {1.0, 1.0});
        addCard({"S9007", "Hareketsiz Ürün", 45.0, "KOLİ", 20, CataloguePicture(random_, 12)});
    }

    void addAccount(const std::string& code, const std::optional<std::string>& title,
                    const std::optional<std::string>& gsm, std::optional<double> stored) {
        accounts_.text(code).text(title).text(gsm).real(stored).run();
        ++counts_.accounts;
    }
    void addTransaction(const std::string& code, std::optional<double> debit,
                        std::optional<double> credit) {
        transactions_.text(code).real(debit).real(credit).run();
        ++counts_.transactions;
    }

    void customers() {
        // With the six fixed accounts below, the demo scale comes to 100.
        const int count = bench() ? 20000 : 94;
        for (int i = 1; i <= count; ++i) {
            const std::string code = Numbered("120.", i, bench() ? 5 : 4);
            std::string title = random_.pick(kSurnames);
            title += ' ';
            title += random_.pick(kSectors);
            title += ' ';
            title += random_.pick(kCompanyForms);
            std::optional<std::string> gsm;
            // One account in ten, on average, has NULL instead of a number.
            if (!random_.chance(10)) {
                gsm = std::string(random_.pick(kMobilePrefixes)) + " " + Digits(random_, 3) + " " +
                      Digits(random_, 2) + " " + Digits(random_, 2);
            }
            // The stored balance is stale on purpose: the listing works the balance out itself.
            addAccount(code, title, gsm, Money(random_.below(5000000) - 1000000));
            // Bench accounts have ten lines each. In the demo about 15 in 100 have none and the
            // others one to six.
            const int lines = bench() ? 10 : (random_.chance(15) ? 0 : 1 + random_.below(6));
            for (int j = 0; j < lines; ++j) {
                // Debits run from 5.00 to 25,004.99 and credits from 5.00 to 15,004.99. The
                // opposite side is NULL in 30 of 100 cases, otherwise 0.
                if (random_.chance(60)) {
                    addTransaction(code, Money(500 + random_.below(2500000)),
                                   random_.chance(30) ? std::nullopt : std::optional<double>(0));
                } else {
                    addTransaction(code,
                                   random_.chance(30) ? std::nullopt : std::optional<double>(0),
                                   Money(500 + random_.below(1500000)));
                }
            }
        }
        if (!bench()) {
            // Debits less credits give 1000 - 250.25 = 749.75, far from the stored 99999, so a
            // listing that shows the stored figure is easy to spot.
            addAccount("120.9001", "Deneme Borçlu Gıda Ltd. Şti.", "0532 111 22 33", 99999.0);
            addTransaction("120.9001", 1000.0, 0.0);
            addTransaction("120.9001", 0.0, 250.25);
            // A negative balance, 100 - 220.5 = -120.5, with NULL on the unused sides and no phone
            // number.
            addAccount("120.9002", "Alacaklı Nakliyat A.Ş.", std::nullopt, 0.0);
            addTransaction("120.9002", 100.0, std::nullopt);
            addTransaction("120.9002", std::nullopt, 220.5);
            // Has a stored balance of 5000 but no transaction to support it.
            addAccount("120.9003", "Hareketsiz Müşteri Ticaret", "0555 000 00 00", 5000.0);
            // An account without a title.
            addAccount("120.9004", std::nullopt, "0544 999 88 77", 10.0);
            addTransaction("120.9004", 10.0, 0.0);
            addAccount("120.9005", "Ali'nin Bakkalı", "0533 444 55 66", -1.0);
            addTransaction("120.9005", 75.5, 0.0);
            addAccount("120.9006", "Şükrü Öğüt Çiçekçilik", "0542 777 66 55", 0.0);
            // As doubles 0.1 + 0.2 is not exactly 0.3, so this sum shows whether a balance is
            // rounded for display.
            addTransaction("120.9006", 0.1, 0.0);
            addTransaction("120.9006", 0.2, 0.0);
        }
    }

    void representatives() {
        struct Row {
            int id;
            const char* code;
            const char* password;
        };
        // A code used twice: the lookup answers every row with the first one's password.
        constexpr std::array<Row, 7> rows = {{{1, "P01", "1234"},
                                              {2, "P02", "gizli"},
                                              {3, "P03", "Şifre1"},
                                              {4, "P04", ""},
                                              {5, "P05", "p%5_"},
                                              {6, "P02", "yedek"},
                                              {7, "AHMET", "ahmet2024"}}};
        // The ids are written explicitly, which fixes which of the two P02 rows comes first: 2
        // before 6.
        for (const Row& row : rows) {
            representatives_.integer(row.id)
                .text(std::string(row.code))
                .text(std::string(row.password))
                .run();
            ++counts_.representatives;
        }
    }

    Scale scale_;
    // Shared by all sections, which is why their order counts.
    Random random_;
    // The five statements are prepared once and reused for all rows of their table.
    Insert cards_;
    Insert movements_;
    Insert accounts_;
    Insert transactions_;
    Insert representatives_;
    DemoCounts counts_;
};

}  // namespace

DemoCounts WriteDemoDatabase(const std::filesystem::path& file, Scale scale) {
    std::filesystem::path temporary = file;
    // Appended to the full name, so the file lies in the same folder as the target and the final
    // rename need not cross to another file system.
    temporary += ".part";
    std::error_code ignored;
    // A leftover from an interrupted run would already hold the tables, and CREATE TABLE would
    // fail on it. An error here is ignored, as it usually means there was nothing to remove.
    std::filesystem::remove(temporary, ignored);
    DemoCounts counts;
    try {
        Writer writer(temporary);
        // One transaction, no rollback journal: a failed run leaves only the temporary file.
        writer.exec("PRAGMA journal_mode = OFF");
        writer.exec(kSchema);
        writer.exec("BEGIN");
        {
            // The inner block ends the Generator's life, and with it its open statements, before
            // the commit and the close.
            Generator generator(writer, scale);
            counts = generator.run();
        }
        writer.exec("COMMIT");
        // Closed explicitly, so that a failure is noticed and the file is no longer open when it
        // is renamed.
        writer.close();
    } catch (...) {
        // The Writer has been destroyed by now and its connection closed, which matters where an
        // open file cannot be deleted. The first error is passed on unchanged.
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    // Replaces an existing target in one step, only after everything has been written and closed.
    std::filesystem::rename(temporary, file);
    return counts;
}

}  // namespace qz::demo
