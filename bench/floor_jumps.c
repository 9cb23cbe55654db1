/* The least the jumps workload needs of the operating system, with every
 * write reaching it before the next step: per pass, entering paragraph 1
 * (read its entry, write the resume pointer, write the entry with one more
 * visit; open and read its file), raising value 0 of character 1 (read and
 * write the record), comparing value 0 with value 1 (two record reads), and
 * closing the file to jump again. It leaves main.adv and chars.dat exactly as
 * the story player does. Run in the workload's directory. */
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

static int32_t load32(const unsigned char *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static void store32(unsigned char *p, int32_t value) {
    uint32_t v = (uint32_t)value;
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

int main(void) {
    int adventure = open("main.adv", O_RDWR);
    int characters = open("chars.dat", O_RDWR);
    if (adventure < 0 || characters < 0) return 1;
    unsigned char pointer[4], entry[24], record[174], text[256];
    store32(pointer, 1);
    for (;;) {
        pread(adventure, entry, sizeof entry, 21);
        pwrite(adventure, pointer, sizeof pointer, 17);
        store32(entry + 20, load32(entry + 20) + 1);
        pwrite(adventure, entry, sizeof entry, 21);
        char name[21];
        memcpy(name, entry, 20);
        name[20] = 0;
        int paragraph = open(name, O_RDONLY);
        if (paragraph < 0) return 1;
        read(paragraph, text, sizeof text);

        pread(characters, record, sizeof record, 17);
        store32(record + 54, load32(record + 54) + 1);
        pwrite(characters, record, sizeof record, 17);

        pread(characters, record, sizeof record, 17);
        int32_t left = load32(record + 54);
        pread(characters, record, sizeof record, 17);
        int32_t right = load32(record + 58);
        if (left < right) {
            close(paragraph);
            continue;
        }
        read(paragraph, text, sizeof text); /* the end of the text */
        close(paragraph);
        break;
    }
    close(characters);
    close(adventure);
    return 0;
}
