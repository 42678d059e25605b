// The harness side of the probe's "layout" step: each form a running program lays out is
// written to layout.txt, the program waits, the harness takes a screenshot of the screen
// (ImageMagick) and leaves "shot"; the faults and labels of each form are gathered.
#pragma once
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/childprocess.h"

namespace qtest {

struct LayoutShots {
    std::string probe;  // the probe folder, with its slash
    std::string shots;  // where the screenshots go, with its slash
    size_t layouts = 0;
    // "<form>: <fault>", "<path> <quoted text as drawn>" and "<form>-<n>" of the forms seen.
    std::vector<std::string> faults, labels, forms;

    // Takes the screenshots the program waits for until `count` forms were laid out (or 90 s
    // passed).
    void Shoot(size_t count) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (layouts < count && std::chrono::steady_clock::now() < end) {
            std::vector<std::string> lines;
            {
                std::ifstream in(probe + "layout.txt");
                for (std::string l; std::getline(in, l);) lines.push_back(l);
            }
            size_t seen = 0, head = 0;
            for (size_t i = 0; i < lines.size(); ++i)
                if (lines[i].rfind("form ", 0) == 0 && ++seen == layouts + 1) head = i;
            if (seen <= layouts ||
                std::find(lines.begin() + long(head), lines.end(), "end") == lines.end()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            std::string form = lines[head].substr(5);
            std::replace(form.begin(), form.end(), ' ', '-');
            forms.push_back(form);
            SpawnedProcess shot(
                {"/usr/bin/import", "-window", "root", shots + "form-" + form + ".png"},
                probe + "import.log");
            shot.Wait(30);
            for (size_t i = head + 1; i < lines.size() && lines[i] != "end"; ++i) {
                if (lines[i].rfind("fault ", 0) == 0)
                    faults.push_back(form + ": " + lines[i].substr(6));
                if (lines[i].rfind("label ", 0) == 0) labels.push_back(lines[i].substr(6));
            }
            ++layouts;
            std::ofstream(probe + "shot") << "";
        }
    }
    // The labels whose drawn text still shows an ampersand.
    std::vector<std::string> Ampersands() const {
        std::vector<std::string> out;
        for (const std::string& l : labels)
            if (l.find('&') != std::string::npos) out.push_back(l);
        return out;
    }
};

}  // namespace qtest
