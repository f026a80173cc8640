// The lamp forecast reads MACCHINE into memory in its name order, then walks PRESTAZI once and
// gives each service of the window to the machine the accounting would charge. The run-out date
// is worked in whole numbers: the minutes left last ceil(left x days / used) more days.
#include "data/veltdb/lamps_command.h"

#include <algorithm>
#include <cmath>

#include "data/engine/work_area.h"
#include "data/veltdb/command_support.h"
#include "util/cp1252.h"

namespace velt::veltdb {
namespace {

std::string upperKey(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string trimRight(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

struct Machine {
    std::string key;  // upper-cased name at its field width: the name index's key
    LampForecast forecast;
};

// The machine a service's machine text charges, as the accounting finds it; nullptr for none.
Machine* chargedMachine(std::vector<Machine>& machines, const std::string& serviceMachine) {
    if (serviceMachine.find_first_not_of(' ') == std::string::npos) return nullptr;
    const std::string wanted = upperKey(serviceMachine);
    for (Machine& m : machines)
        if (m.key.compare(0, wanted.size(), wanted) == 0) return &m;
    return nullptr;
}

std::string outlookText(const LampForecast& f) {
    switch (f.outlook) {
        case LampForecast::Outlook::kOnDate:
            return f.runsOut.toString();
        case LampForecast::Outlook::kExhausted:
            return "esaurite";
        case LampForecast::Outlook::kNever:
            break;
    }
    return "mai";
}

// Minutes a day with one decimal, Italian style.
std::string perDayText(const LampForecast& f) {
    const std::int64_t tenths =
        f.days > 0 ? (f.minutesUsed * 10 * 2 + f.days) / (2 * f.days) : 0;  // rounded half up
    return italianWhole(tenths / 10) + "," + std::to_string(tenths % 10);
}

}  // namespace

std::vector<LampForecast> forecastLamps(const std::string& folder, int days, Date today) {
    std::vector<Machine> machines;
    {
        engine::WorkArea table(1);
        openFolderTable(table, folder, "MACCHINE");
        const int name = table.fieldPos("MACCHINA"), left = table.fieldPos("RESIDUI");
        for (table.goTop(); !table.eof(); table.skip()) {
            Machine m;
            const std::string stored = table.get(name).text();
            m.key = upperKey(stored);
            m.forecast.machine = trimRight(stored);
            m.forecast.minutesLeft = std::llround(table.get(left).num());
            m.forecast.days = days;
            machines.push_back(std::move(m));
        }
    }
    // The order of the machines' name index; equal keys keep their record order.
    std::stable_sort(machines.begin(), machines.end(),
                     [](const Machine& a, const Machine& b) { return a.key < b.key; });
    const Date first = today - (days - 1);
    {
        engine::WorkArea table(1);
        openFolderTable(table, folder, "PRESTAZI");
        const int date = table.fieldPos("DATA"), machine = table.fieldPos("MACCHINA"),
                  minutes = table.fieldPos("MINUTI");
        for (table.goTop(); !table.eof(); table.skip()) {
            const Date d = table.get(date).date();
            if (d.isEmpty() || d < first || d > today) continue;
            if (Machine* m = chargedMachine(machines, table.get(machine).text()))
                m->forecast.minutesUsed += std::llround(table.get(minutes).num());
        }
    }
    std::vector<LampForecast> forecasts;
    for (Machine& m : machines) {
        LampForecast& f = m.forecast;
        if (f.minutesLeft <= 0) {
            f.outlook = LampForecast::Outlook::kExhausted;
        } else if (f.minutesUsed <= 0) {
            f.outlook = LampForecast::Outlook::kNever;
        } else {
            const std::int64_t more = (f.minutesLeft * days + f.minutesUsed - 1) / f.minutesUsed;
            f.runsOut = today + more;
            // Past the last day the calendar holds: as good as never.
            f.outlook = f.runsOut.isEmpty() ? LampForecast::Outlook::kNever
                                            : LampForecast::Outlook::kOnDate;
        }
        forecasts.push_back(f);
    }
    return forecasts;
}

void printLamps(const std::vector<LampForecast>& forecasts, std::ostream& out) {
    std::vector<std::vector<std::string>> lines{
        {"Macchina", "Minuti residui", "Media al giorno", "Esaurimento"}};
    for (const LampForecast& f : forecasts)
        lines.push_back(
            {cp1252ToUtf8(f.machine), italianWhole(f.minutesLeft), perDayText(f), outlookText(f)});
    // Widths in characters: machine names may hold accented letters (two bytes in UTF-8).
    auto length = [](const std::string& s) {
        return static_cast<std::size_t>(
            std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    std::vector<std::size_t> widths(4, 0);
    for (const auto& cells : lines)
        for (std::size_t i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], length(cells[i]));
    for (const auto& cells : lines) {
        std::string text;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string pad(widths[i] - length(cells[i]), ' ');
            if (i == 0)
                text += cells[i] + pad;
            else if (i == 3)
                text += "  " + cells[i];
            else
                text += "  " + pad + cells[i];
        }
        out << text << "\n";
    }
}

int lampsCommand(const std::vector<std::string>& args, std::ostream& out) {
    CommandLine line(args, {"--days"}, {});
    if (line.words.size() != 2) throw CommandError("uso: veltdb lamps CARTELLA [--days N]");
    const std::string& folder = line.words[1];
    requireFolder(folder);
    const int days = line.wholeNumber("--days", 30, 1, 3660);
    printLamps(forecastLamps(folder, days, Date::today()), out);
    return 0;
}

}  // namespace velt::veltdb
