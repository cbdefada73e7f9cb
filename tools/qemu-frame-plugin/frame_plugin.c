/* A QEMU TCG plugin that measures each frame of the Voran firmware: it counts
 * the instructions executed from a call of the firmware's frame-begin marker
 * to the next call of its frame-end marker, and estimates the Cortex-M0+
 * cycles they take from the instruction timing table below.
 *
 *   qemu-system-arm ... -plugin libvoran-frame-plugin.so,begin=0x...,end=0x...,out=FILE
 *                       [,part=0x...,part_size=N][,profile=K,profile_out=FILE]
 *                       [,command=0x...,data=0x...,data_size=N,expect=HOST.raw,display_out=FILE]
 *
 * begin/end are the markers' addresses (from arm-none-eabi-nm). FILE gets one
 * line "instructions cycles" per measured frame, in order; with part and
 * part_size (the address and size of a function that calls nothing, such as
 * the display transfer) two more numbers follow, the instructions and cycles
 * of that function within the frame. With profile=K the
 * cycles of frame K are also written per instruction address, "0xADDR
 * cycles" a line, so that they can be summed by function.
 *
 * With command, data and data_size (the display controller's registers of
 * platform/firmware/DisplayTransfer.h) the plugin also rebuilds the display
 * from the stores that the code in part's extent makes to them, and after
 * every frame compares it with that frame of HOST.raw (the host build's
 * --raw-frames: 19,360 bytes, left pixel in the high nibble, and 16
 * little-endian RGB565 colours a frame). display_out gets one line a frame,
 * "pixels-written pixels-differing" and, when some differ, the first of them
 * as "x y shown expected" (shown "none" where nothing was ever written),
 * and a last line "error: ..." when the writes broke the protocol. The
 * stored values are read from the guest's RAM through
 * qemu_plugin_get_hwaddr, which the API leaves opaque; the firmware's
 * first write, its reset command, is read back before anything is trusted.
 * drop_write=F loses the first pixel write of frame F, for the check's own
 * test.
 *
 * Cycle model (estimated, Cortex-M0+ without wait states):
 *   loads and stores (LDR*, STR*, incl. literal and SP-relative)   2
 *   B<cond>: 1 when not taken, 2 when taken; B                     2
 *   BL                                                              3
 *   BX, BLX, MOV/ADD with pc as destination                        3
 *   LDM, STM, PUSH, POP: 1 + N registers; POP with pc: 3 + N others
 *   MULS                                                            1
 *   MRS, MSR, DMB, DSB, ISB                                         3
 *   everything else                                                 1
 * A conditional branch is known to be taken when the next instruction
 * executed is not the one after it. The count is exact and repeatable: every
 * executed instruction gets its own callback.
 *
 * Debian's QEMU 7.2 ships no plugin header, so the few entry points of its
 * plugin API (version 1) that this plugin uses are declared here. */
#include <inttypes.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- the QEMU 7.2 plugin API, as far as it is used here ---- */
typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
struct qemu_plugin_insn;
enum qemu_plugin_cb_flags { QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_CB_R_REGS, QEMU_PLUGIN_CB_RW_REGS };
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void* userdata);
typedef void (*qemu_plugin_vcpu_udata_cb_t)(unsigned int vcpu_index, void* userdata);
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb* tb);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb* tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb* tb);
struct qemu_plugin_insn* qemu_plugin_tb_get_insn(const struct qemu_plugin_tb* tb, size_t idx);
const void* qemu_plugin_insn_data(const struct qemu_plugin_insn* insn);
size_t qemu_plugin_insn_size(const struct qemu_plugin_insn* insn);
uint64_t qemu_plugin_insn_vaddr(const struct qemu_plugin_insn* insn);
void qemu_plugin_register_vcpu_insn_exec_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_udata_cb_t cb,
                                            enum qemu_plugin_cb_flags flags, void* userdata);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void* userdata);
typedef uint32_t qemu_plugin_meminfo_t;
enum qemu_plugin_mem_rw { QEMU_PLUGIN_MEM_R = 1, QEMU_PLUGIN_MEM_W, QEMU_PLUGIN_MEM_RW };
typedef void (*qemu_plugin_vcpu_mem_cb_t)(unsigned int vcpu_index, qemu_plugin_meminfo_t info, uint64_t vaddr,
                                          void* userdata);
void qemu_plugin_register_vcpu_mem_cb(struct qemu_plugin_insn* insn, qemu_plugin_vcpu_mem_cb_t cb,
                                      enum qemu_plugin_cb_flags flags, enum qemu_plugin_mem_rw rw, void* userdata);
unsigned int qemu_plugin_mem_size_shift(qemu_plugin_meminfo_t info);
bool qemu_plugin_mem_is_store(qemu_plugin_meminfo_t info);
struct qemu_plugin_hwaddr* qemu_plugin_get_hwaddr(qemu_plugin_meminfo_t info, uint64_t vaddr);
bool qemu_plugin_hwaddr_is_io(const struct qemu_plugin_hwaddr* haddr);
uint64_t qemu_plugin_hwaddr_phys_addr(const struct qemu_plugin_hwaddr* haddr);
/* Not declared by the API but what qemu_plugin_get_hwaddr returns in 7.2
 * (include/qemu/plugin-memory.h there): for RAM, where the accessed bytes
 * are on the host. The display check relies on it only after the firmware's
 * reset command has been read back through it (see on_store). */
struct qemu_plugin_hwaddr {
    bool is_io;
    bool is_store;
    union {
        struct {
            void* section;
            uint64_t offset;
        } io;
        struct {
            void* hostaddr;
        } ram;
    } v;
};

#define VORAN_EXPORT __attribute__((visibility("default")))
VORAN_EXPORT extern const int qemu_plugin_version;
VORAN_EXPORT const int qemu_plugin_version = 1;
VORAN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info, int argc, char** argv);
/* ---- end of the API ---- */

enum branch_kind { NOT_A_BRANCH, CONDITIONAL };

/* What one translated instruction costs; made once per translation. */
struct insn_cost {
    uint32_t pc;
    uint32_t fall_through; /* pc of the next instruction in memory */
    uint8_t base;          /* cycles when not a taken conditional branch */
    uint8_t kind;
};

struct frame {
    uint64_t insns, cycles, part_insns, part_cycles;
};

static uint32_t begin_pc, end_pc;
static uint32_t part_pc, part_end; /* [part_pc, part_end): the counted part, if any */
static const char* out_path;
static const char* profile_path;
static long long profile_frame = -1;

static bool counting;
static uint64_t insns, cycles, part_insns, part_cycles;
static const struct insn_cost* pending; /* conditional branch awaiting its outcome */
static struct frame* frames;
static size_t frame_count, frame_capacity;

/* Profile of one frame: cycles per halfword of the 256 KB of flash. */
#define FLASH_HALFWORDS (256u * 1024u / 2u)
static uint64_t* profile;

/* The display check: the display's pixels as the controller's model below
 * has them from the firmware's command and data writes (DISPLAY_UNSET where
 * none has come), compared after every frame with the host build's frame. */
#define DISPLAY_WIDTH 220u
#define DISPLAY_HEIGHT 176u
#define FRAME_BYTES (DISPLAY_WIDTH * DISPLAY_HEIGHT / 2u)
#define RAW_FRAME_BYTES (FRAME_BYTES + 32u)
#define DISPLAY_UNSET 0x10000u
enum controller_state { IDLE, COLUMNS, ROWS, WRITING };
struct display_frame {
    uint64_t pixels;    /* pixels written in the frame */
    uint32_t differing; /* pixels unlike the host's frame after it */
    uint32_t x, y, shown, expected; /* the first of them, in reading order */
};
static uint32_t command_addr, data_addr, data_size; /* the registers; data_size 0: no display check */
static const char* expect_path;                     /* the host build's frames */
static FILE* expect_file;
static const char* display_out_path;
static long long drop_frame = -1; /* for the check's own test: a data write of this frame is lost */
static bool dropped;
static uint32_t display[DISPLAY_WIDTH * DISPLAY_HEIGHT];
static bool reset_seen;
static char display_error[512]; /* the first fault of the firmware's writes; the model stops there */
static enum controller_state state = IDLE;
static uint32_t col_first, col_last = DISPLAY_WIDTH - 1, row_first, row_last = DISPLAY_HEIGHT - 1, cur_x, cur_y;
static uint64_t frame_pixels;
static struct display_frame* display_frames;
static size_t display_capacity;

static int popcount9(unsigned v) { return __builtin_popcount(v & 0x1FFu); }

/* Fills in the cost of the Thumb instruction whose first halfword is h; the
 * first halfword alone tells its cost on the M0+. Returns its size in bytes,
 * taken from the opcode: QEMU 7.2 can misreport it near a 1 KB boundary. */
static unsigned classify(uint16_t h, struct insn_cost* c) {
    const unsigned top5 = h >> 11;
    c->kind = NOT_A_BRANCH;
    if (top5 == 0x1D || top5 == 0x1E || top5 == 0x1F) {
        /* 32-bit: BL, or MSR/MRS/barriers on ARMv6-M. */
        c->base = 3;
        return 4;
    }
    c->base = 1;
    if ((h & 0xF000) == 0xD000) {
        const unsigned cond = (h >> 8) & 0xF;
        if (cond < 0xE) c->kind = CONDITIONAL; /* 0xE is UDF, 0xF is SVC */
    } else if ((h & 0xF800) == 0xE000) {
        c->base = 2; /* B */
    } else if ((h & 0xFF00) == 0x4700) {
        c->base = 3; /* BX, BLX */
    } else if ((h & 0xFD00) == 0x4400 && (((h >> 4) & 0x8) | (h & 7)) == 15) {
        c->base = 3; /* ADD pc, Rm / MOV pc, Rm */
    } else if ((h & 0xFE00) == 0xB400) {
        c->base = (uint8_t)(1 + popcount9(h)); /* PUSH, bit 8 is lr */
    } else if ((h & 0xFE00) == 0xBC00) {
        const int low = __builtin_popcount(h & 0xFFu);
        c->base = (uint8_t)((h & 0x100) ? 3 + low : 1 + low); /* POP, bit 8 is pc */
    } else if ((h & 0xF000) == 0xC000) {
        c->base = (uint8_t)(1 + __builtin_popcount(h & 0xFFu)); /* LDM, STM */
    } else if ((h & 0xF000) == 0x5000 || (h & 0xE000) == 0x6000 || (h & 0xF000) == 0x8000 ||
               (h & 0xF000) == 0x9000 || (h & 0xF800) == 0x4800) {
        c->base = 2; /* register, immediate, halfword, SP-relative and literal loads and stores */
    }
    /* MULS (0x4340) and everything else: 1. */
    return 2;
}

static void finish_frame(void) {
    if (frame_count == frame_capacity) {
        frame_capacity = frame_capacity ? 2 * frame_capacity : 4096;
        frames = realloc(frames, frame_capacity * sizeof *frames);
        if (!frames) {
            fprintf(stderr, "voran-frame-plugin: out of memory after %zu frames\n", frame_count);
            exit(1);
        }
    }
    frames[frame_count++] = (struct frame){insns, cycles, part_insns, part_cycles};
}

static void display_fault(const char* message, uint32_t value) {
    if (display_error[0]) return;
    snprintf(display_error, sizeof display_error, "frame %zu: %s (value 0x%08" PRIx32 ")", frame_count, message, value);
    fprintf(stderr, "voran-frame-plugin: display: %s\n", display_error);
}

static void put_pixel(uint32_t colour) {
    if (cur_y > row_last) {
        display_fault("a pixel past the window's last", colour);
        return;
    }
    display[cur_y * DISPLAY_WIDTH + cur_x] = colour;
    ++frame_pixels;
    if (++cur_x > col_last) {
        cur_x = col_first;
        ++cur_y;
    }
}

/* The controller of platform/firmware/DisplayTransfer.h, fed each store of
 * the driver's code to its two registers, as read back from the guest's
 * RAM after the store. */
static void on_store(unsigned int vcpu, qemu_plugin_meminfo_t info, uint64_t vaddr, void* userdata) {
    (void)vcpu;
    (void)userdata;
    const bool is_command = vaddr >= command_addr && vaddr < command_addr + 4;
    const bool is_data = vaddr >= data_addr && vaddr < data_addr + data_size;
    if ((!is_command && !is_data) || display_error[0]) return;
    struct qemu_plugin_hwaddr* hw = qemu_plugin_get_hwaddr(info, vaddr);
    if (!hw || qemu_plugin_hwaddr_is_io(hw) || hw->is_io || !hw->is_store || !hw->v.ram.hostaddr ||
        qemu_plugin_hwaddr_phys_addr(hw) != vaddr) {
        display_fault("QEMU does not describe a store to the display registers as this plugin expects "
                      "(struct qemu_plugin_hwaddr of QEMU 7.2)", 0);
        return;
    }
    uint32_t value;
    memcpy(&value, hw->v.ram.hostaddr, 4);
    if (qemu_plugin_mem_size_shift(info) != 2 || (vaddr & 3)) {
        display_fault("a display register written with other than an aligned 32-bit store", value);
        return;
    }
    if (!reset_seen) {
        /* The handshake: the driver's first write is the reset command. A
         * value read from the wrong place, or before the store, is not 1. */
        if (!is_command || value != 0x01) {
            display_fault("the first write to the display is not the reset command 0x01 as read back; either the "
                          "driver does not start with it or QEMU's plugin memory layout is not 7.2's",
                          value);
            return;
        }
        reset_seen = true;
    }
    if (is_command) {
        if (state == COLUMNS || state == ROWS) {
            display_fault("a command where the window's first | last << 16 was due", value);
            return;
        }
        switch (value) {
        case 0x01:
            col_first = row_first = 0;
            col_last = DISPLAY_WIDTH - 1;
            row_last = DISPLAY_HEIGHT - 1;
            state = IDLE;
            break;
        case 0x2A: state = COLUMNS; break;
        case 0x2B: state = ROWS; break;
        case 0x2C:
            state = WRITING;
            cur_x = col_first;
            cur_y = row_first;
            break;
        default: display_fault("an unknown command", value);
        }
        return;
    }
    const uint32_t first = value & 0xFFFF, last = value >> 16;
    switch (state) {
    case IDLE: display_fault("a data write without a command", value); break;
    case COLUMNS:
    case ROWS:
        if (first > last || last >= (state == COLUMNS ? DISPLAY_WIDTH : DISPLAY_HEIGHT)) {
            display_fault(state == COLUMNS ? "columns outside the display" : "rows outside the display", value);
            return;
        }
        if (state == COLUMNS) {
            col_first = first;
            col_last = last;
        } else {
            row_first = first;
            row_last = last;
        }
        state = IDLE;
        break;
    case WRITING:
        if (drop_frame == (long long)frame_count && !dropped) {
            dropped = true; /* lost on the bus: the controller never sees it */
            return;
        }
        put_pixel(first);
        put_pixel(last);
        break;
    }
}

/* After frame frame_count: the display against the host's frame. */
static void compare_display(void) {
    if (frame_count == display_capacity) {
        display_capacity = display_capacity ? 2 * display_capacity : 4096;
        display_frames = realloc(display_frames, display_capacity * sizeof *display_frames);
        if (!display_frames) {
            fprintf(stderr, "voran-frame-plugin: out of memory after %zu frames\n", frame_count);
            exit(1);
        }
    }
    struct display_frame* d = &display_frames[frame_count];
    *d = (struct display_frame){frame_pixels, 0, 0, 0, 0, 0};
    frame_pixels = 0;
    uint8_t raw[RAW_FRAME_BYTES];
    if (fseek(expect_file, (long)(frame_count * RAW_FRAME_BYTES), SEEK_SET) != 0 ||
        fread(raw, 1, sizeof raw, expect_file) != sizeof raw) {
        display_fault("the host build's frames end before the firmware's", 0);
        return;
    }
    for (uint32_t y = 0; y < DISPLAY_HEIGHT; ++y) {
        for (uint32_t x = 0; x < DISPLAY_WIDTH; ++x) {
            const uint8_t byte = raw[y * (DISPLAY_WIDTH / 2) + x / 2];
            const unsigned index = (x & 1) ? byte & 15u : byte >> 4;
            const uint32_t expected = raw[FRAME_BYTES + 2 * index] | (uint32_t)raw[FRAME_BYTES + 2 * index + 1] << 8;
            const uint32_t shown = display[y * DISPLAY_WIDTH + x];
            if (shown == expected) continue;
            if (d->differing++ == 0) {
                d->x = x;
                d->y = y;
                d->shown = shown;
                d->expected = expected;
            }
        }
    }
}

static void on_insn(unsigned int vcpu, void* userdata) {
    (void)vcpu;
    const struct insn_cost* c = userdata;
    if (pending) {
        if (c->pc != pending->fall_through) {
            cycles += 1;
            if (pending->pc >= part_pc && pending->pc < part_end) part_cycles += 1;
            if (profile && (long long)frame_count == profile_frame && pending->pc < 2 * FLASH_HALFWORDS)
                profile[pending->pc / 2] += 1;
        }
        pending = NULL;
    }
    if (c->pc == begin_pc) {
        counting = true;
        insns = cycles = part_insns = part_cycles = 0;
    }
    if (!counting) return;
    ++insns;
    cycles += c->base;
    if (c->pc >= part_pc && c->pc < part_end) {
        ++part_insns;
        part_cycles += c->base;
    }
    if (profile && (long long)frame_count == profile_frame && c->pc < 2 * FLASH_HALFWORDS) profile[c->pc / 2] += c->base;
    if (c->kind == CONDITIONAL) pending = c;
    if (c->pc == end_pc) {
        counting = false;
        pending = NULL;
        if (data_size) compare_display();
        finish_frame();
    }
}

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb* tb) {
    (void)id;
    const size_t n = qemu_plugin_tb_n_insns(tb);
    for (size_t i = 0; i < n; ++i) {
        struct qemu_plugin_insn* insn = qemu_plugin_tb_get_insn(tb, i);
        const uint8_t* bytes = qemu_plugin_insn_data(insn);
        struct insn_cost* c = malloc(sizeof *c);
        if (!c) {
            fprintf(stderr, "voran-frame-plugin: out of memory\n");
            exit(1);
        }
        const uint16_t h = (uint16_t)(bytes[0] | bytes[1] << 8);
        c->pc = (uint32_t)qemu_plugin_insn_vaddr(insn);
        c->fall_through = c->pc + classify(h, c);
        /* Never freed: a translation may be run until the end of the run. */
        qemu_plugin_register_vcpu_insn_exec_cb(insn, on_insn, QEMU_PLUGIN_CB_NO_REGS, c);
        if (data_size && c->pc >= part_pc && c->pc < part_end)
            qemu_plugin_register_vcpu_mem_cb(insn, on_store, QEMU_PLUGIN_CB_NO_REGS, QEMU_PLUGIN_MEM_W, NULL);
    }
}

static bool write_results(void) {
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.tmp", out_path) >= (int)sizeof temp) return false;
    FILE* f = fopen(temp, "w");
    if (!f) return false;
    for (size_t i = 0; i < frame_count; ++i) {
        if (part_end > part_pc) {
            fprintf(f, "%" PRIu64 " %" PRIu64 " %" PRIu64 " %" PRIu64 "\n", frames[i].insns, frames[i].cycles,
                    frames[i].part_insns, frames[i].part_cycles);
        } else {
            fprintf(f, "%" PRIu64 " %" PRIu64 "\n", frames[i].insns, frames[i].cycles);
        }
    }
    if (fclose(f) != 0 || rename(temp, out_path) != 0) {
        remove(temp);
        return false;
    }
    if (data_size) {
        if (snprintf(temp, sizeof temp, "%s.tmp", display_out_path) >= (int)sizeof temp) return false;
        f = fopen(temp, "w");
        if (!f) return false;
        for (size_t i = 0; i < frame_count && i < display_capacity; ++i) {
            const struct display_frame* d = &display_frames[i];
            fprintf(f, "%" PRIu64 " %" PRIu32, d->pixels, d->differing);
            if (d->differing) {
                if (d->shown == DISPLAY_UNSET)
                    fprintf(f, " %" PRIu32 " %" PRIu32 " none 0x%04" PRIx32, d->x, d->y, d->expected);
                else
                    fprintf(f, " %" PRIu32 " %" PRIu32 " 0x%04" PRIx32 " 0x%04" PRIx32, d->x, d->y, d->shown,
                            d->expected);
            }
            fputc('\n', f);
        }
        if (!reset_seen && !display_error[0]) display_fault("the firmware wrote nothing to the display", 0);
        if (display_error[0]) fprintf(f, "error: %s\n", display_error);
        if (fclose(f) != 0 || rename(temp, display_out_path) != 0) {
            remove(temp);
            return false;
        }
    }
    if (!profile) return true;
    if (snprintf(temp, sizeof temp, "%s.tmp", profile_path) >= (int)sizeof temp) return false;
    f = fopen(temp, "w");
    if (!f) return false;
    for (uint32_t i = 0; i < FLASH_HALFWORDS; ++i)
        if (profile[i]) fprintf(f, "0x%08" PRIx32 " %" PRIu64 "\n", 2 * i, profile[i]);
    if (fclose(f) != 0 || rename(temp, profile_path) != 0) {
        remove(temp);
        return false;
    }
    return true;
}

static void on_exit_cb(qemu_plugin_id_t id, void* userdata) {
    (void)id;
    (void)userdata;
    if (!write_results()) fprintf(stderr, "voran-frame-plugin: cannot write '%s'\n", out_path);
}

static bool parse_number(const char* text, unsigned long long max, unsigned long long* out) {
    char* end = NULL;
    if (!*text || *text == '-') return false;
    const unsigned long long v = strtoull(text, &end, 0);
    if (*end || v > max) return false;
    *out = v;
    return true;
}

int qemu_plugin_install(qemu_plugin_id_t id, const struct qemu_info_t* info, int argc, char** argv) {
    (void)info;
    bool have_begin = false, have_end = false, have_part = false;
    uint32_t part_size = 0;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        const char* eq = strchr(arg, '=');
        unsigned long long v = 0;
        if (!eq) {
            fprintf(stderr, "voran-frame-plugin: argument '%s' is not NAME=VALUE\n", arg);
            return 1;
        }
        const size_t len = (size_t)(eq - arg);
        const char* value = eq + 1;
        if (len == 5 && !strncmp(arg, "begin", 5) && parse_number(value, UINT32_MAX, &v)) {
            begin_pc = (uint32_t)v & ~1u; /* a Thumb function's symbol has bit 0 set */
            have_begin = true;
        } else if (len == 3 && !strncmp(arg, "end", 3) && parse_number(value, UINT32_MAX, &v)) {
            end_pc = (uint32_t)v & ~1u;
            have_end = true;
        } else if (len == 4 && !strncmp(arg, "part", 4) && parse_number(value, UINT32_MAX, &v)) {
            part_pc = (uint32_t)v & ~1u;
            have_part = true;
        } else if (len == 9 && !strncmp(arg, "part_size", 9) && parse_number(value, UINT32_MAX, &v)) {
            part_size = (uint32_t)v;
        } else if (len == 7 && !strncmp(arg, "command", 7) && parse_number(value, UINT32_MAX, &v)) {
            command_addr = (uint32_t)v;
        } else if (len == 4 && !strncmp(arg, "data", 4) && parse_number(value, UINT32_MAX, &v)) {
            data_addr = (uint32_t)v;
        } else if (len == 9 && !strncmp(arg, "data_size", 9) && parse_number(value, 4096, &v)) {
            data_size = (uint32_t)v;
        } else if (len == 6 && !strncmp(arg, "expect", 6) && *value) {
            expect_path = value;
        } else if (len == 11 && !strncmp(arg, "display_out", 11) && *value) {
            display_out_path = value;
        } else if (len == 10 && !strncmp(arg, "drop_write", 10) && parse_number(value, (unsigned long long)1 << 40, &v)) {
            drop_frame = (long long)v;
        } else if (len == 3 && !strncmp(arg, "out", 3) && *value) {
            out_path = value;
        } else if (len == 7 && !strncmp(arg, "profile", 7) && parse_number(value, (unsigned long long)1 << 40, &v)) {
            profile_frame = (long long)v;
        } else if (len == 11 && !strncmp(arg, "profile_out", 11) && *value) {
            profile_path = value;
        } else {
            fprintf(stderr, "voran-frame-plugin: bad argument '%s' (begin=ADDR, end=ADDR, out=FILE, part=ADDR, "
                            "part_size=N, profile=FRAME, profile_out=FILE, command=ADDR, data=ADDR, "
                            "data_size=N, expect=FILE, display_out=FILE, drop_write=FRAME)\n", arg);
            return 1;
        }
    }
    if (!have_begin || !have_end || !out_path) {
        fprintf(stderr, "voran-frame-plugin: needs begin=ADDR, end=ADDR and out=FILE\n");
        return 1;
    }
    if (have_part != (part_size > 0)) {
        fprintf(stderr, "voran-frame-plugin: part=ADDR and part_size=N (above 0) go together\n");
        return 1;
    }
    part_end = part_pc + part_size;
    if ((profile_frame >= 0) != (profile_path != NULL)) {
        fprintf(stderr, "voran-frame-plugin: profile=FRAME and profile_out=FILE go together\n");
        return 1;
    }
    if ((data_size > 0) != (expect_path != NULL) || (data_size > 0) != (display_out_path != NULL) ||
        (data_size > 0 && !have_part)) {
        fprintf(stderr, "voran-frame-plugin: the display check needs command=ADDR, data=ADDR, data_size=N (above 0), "
                        "expect=FILE, display_out=FILE and the driver's extent in part=ADDR, part_size=N\n");
        return 1;
    }
    if (data_size) {
        expect_file = fopen(expect_path, "rb");
        if (!expect_file) {
            fprintf(stderr, "voran-frame-plugin: cannot read the host's frames '%s'\n", expect_path);
            return 1;
        }
        for (size_t i = 0; i < DISPLAY_WIDTH * DISPLAY_HEIGHT; ++i) display[i] = DISPLAY_UNSET;
    }
    if (profile_path) {
        profile = calloc(FLASH_HALFWORDS, sizeof *profile);
        if (!profile) return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_exit_cb, NULL);
    return 0;
}
