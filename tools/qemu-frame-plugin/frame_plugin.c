/* A QEMU TCG plugin that measures each frame of the Voran firmware: it counts
 * the instructions executed from a call of the firmware's frame-begin marker
 * to the next call of its frame-end marker, and estimates the Cortex-M0+
 * cycles they take from the instruction timing table below.
 *
 *   qemu-system-arm ... -plugin libvoran-frame-plugin.so,begin=0x...,end=0x...,out=FILE
 *                       [,part=0x...,part_size=N][,profile=K,profile_out=FILE]
 *
 * begin/end are the markers' addresses (from arm-none-eabi-nm). FILE gets one
 * line "instructions cycles" per measured frame, in order; with part and
 * part_size (the address and size of a function that calls nothing, such as
 * the display transfer) two more numbers follow, the instructions and cycles
 * of that function within the frame. With profile=K the
 * cycles of frame K are also written per instruction address, "0xADDR
 * cycles" a line, so that they can be summed by function.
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
        } else if (len == 3 && !strncmp(arg, "out", 3) && *value) {
            out_path = value;
        } else if (len == 7 && !strncmp(arg, "profile", 7) && parse_number(value, (unsigned long long)1 << 40, &v)) {
            profile_frame = (long long)v;
        } else if (len == 11 && !strncmp(arg, "profile_out", 11) && *value) {
            profile_path = value;
        } else {
            fprintf(stderr, "voran-frame-plugin: bad argument '%s' (begin=ADDR, end=ADDR, out=FILE, part=ADDR, "
                            "part_size=N, profile=FRAME, profile_out=FILE)\n", arg);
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
    if (profile_path) {
        profile = calloc(FLASH_HALFWORDS, sizeof *profile);
        if (!profile) return 1;
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, on_exit_cb, NULL);
    return 0;
}
