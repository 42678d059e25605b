// The harness side of the probe's "layout" step: each form a running program lays out is
// written to layout.txt, the program waits, the harness takes a screenshot of the screen
// (ImageMagick) and leaves "shot"; the faults and labels of each form are gathered.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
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
    // A label and the field on its line to its right (or just below it), as the screenshot of
    // its form shows them.
    struct Pair {
        std::string form, shot, label, field;
        int label_x = 0, label_y = 0, label_w = 0, label_h = 0;
        int field_x = 0, field_y = 0, field_w = 0, field_h = 0;
    };
    std::vector<Pair> pairs;
    // A text with no field beside it (a label on its own, a status bar panel), as its form's
    // screenshot shows it; `text` as the probe quotes it.
    struct Text {
        std::string form, shot, name, text;
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<Text> texts;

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
                Text t;
                int used = 0;
                char name[256];
                if (std::sscanf(lines[i].c_str(), "text %255s %d %d %d %d %n", name, &t.x, &t.y,
                                &t.w, &t.h, &used) == 5 &&
                    used > 0) {
                    t.form = form;
                    t.shot = shots + "form-" + form + ".png";
                    t.name = name;
                    t.text = lines[i].substr(size_t(used));
                    texts.push_back(t);
                }
                Pair p;
                p.form = form;
                p.shot = shots + "form-" + form + ".png";
                char label[256], field[256];
                if (std::sscanf(lines[i].c_str(), "pair %255s %d %d %d %d %255s %d %d %d %d", label,
                                &p.label_x, &p.label_y, &p.label_w, &p.label_h, field, &p.field_x,
                                &p.field_y, &p.field_w, &p.field_h) == 10) {
                    p.label = label;
                    p.field = field;
                    pairs.push_back(p);
                }
            }
            ++layouts;
            std::ofstream(probe + "shot") << "";
        }
    }
    // The height of the text drawn in a rectangle of a screenshot in grey levels, from the top
    // of its tallest letters (the first row with two dark pixels: a caret alone has one) to
    // its base line (the last row whose dark pixels number at least a quarter of the darkest
    // row's: a descender's few pixels do not count); 0 when nothing is drawn.
    static int InkHeight(const std::vector<uint8_t>& grey, int width, int height, int x, int y,
                         int w, int h) {
        std::vector<int> dark;
        for (int r = std::max(0, y); r < std::min(height, y + h); ++r) {
            int n = 0;
            for (int c = std::max(0, x); c < std::min(width, x + w); ++c)
                n += grey[size_t(r) * size_t(width) + size_t(c)] < 110;
            dark.push_back(n);
        }
        int most = dark.empty() ? 0 : *std::max_element(dark.begin(), dark.end());
        if (most < 2) return 0;
        int top = -1, base = -1;
        for (int r = 0; r < int(dark.size()); ++r) {
            if (top < 0 && dark[size_t(r)] >= 2) top = r;
            if (dark[size_t(r)] * 4 >= most) base = r;
        }
        return base - top + 1;
    }
    // A screenshot in grey levels (ImageMagick writes it as a binary PGM).
    static bool Grey(const std::string& png, const std::string& pgm, std::vector<uint8_t>& grey,
                     int& width, int& height) {
        SpawnedProcess convert({"/usr/bin/convert", png, "-colorspace", "Gray", "pgm:" + pgm},
                               pgm + ".log");
        if (convert.Wait(60) != 0) return false;
        std::ifstream in(pgm, std::ios::binary);
        std::string magic;
        int max = 0;
        in >> magic >> width >> height >> max;
        in.get();
        if (magic != "P5" || width <= 0 || height <= 0 || max != 255) return false;
        grey.resize(size_t(width) * size_t(height));
        in.read(reinterpret_cast<char*>(grey.data()), std::streamsize(grey.size()));
        return bool(in);
    }
    // "<form> <label> <label's ink> <field> <field's ink>" for each label beside a field that
    // shows text; `small` gets the rows whose label is drawn under 90% of its field's height.
    std::vector<std::string> InkTable(const std::string& scratch,
                                      std::vector<std::string>& small) const {
        std::vector<std::string> table;
        std::string loaded;
        std::vector<uint8_t> grey;
        int width = 0, height = 0;
        for (const Pair& p : pairs) {
            if (p.shot != loaded && !Grey(p.shot, scratch, grey, width, height)) continue;
            loaded = p.shot;
            // The label's last row holds its mnemonic's underline, which is no letter.
            int label =
                InkHeight(grey, width, height, p.label_x, p.label_y, p.label_w, p.label_h - 2);
            // The field's first line of text: inside its frame, left of a spin box's or combo
            // box's buttons, and not much lower than the label's own line.
            int field = InkHeight(grey, width, height, p.field_x + 4, p.field_y + 4,
                                  p.field_w * 55 / 100, std::min(p.field_h - 8, p.label_h + 8));
            if (label == 0 || field == 0) continue;
            std::string row = p.form + " " + p.label + " " + std::to_string(label) + " " + p.field +
                              " " + std::to_string(field);
            table.push_back(row);
            if (label * 10 < field * 9) small.push_back(row);
        }
        return table;
    }
    // The height of a text's ink in its screenshot, `dx` pixels in from its rectangle's left
    // and right sides and `dy` from its top and bottom (a panel's bevel is no letter); 0 when
    // its screenshot cannot be read.
    static int InkOf(const Text& t, const std::string& scratch, int dx, int dy) {
        std::vector<uint8_t> grey;
        int width = 0, height = 0;
        if (!Grey(t.shot, scratch, grey, width, height)) return 0;
        return InkHeight(grey, width, height, t.x + dx, t.y + dy, t.w - 2 * dx, t.h - 2 * dy);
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
