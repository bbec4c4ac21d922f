# Turns a text score into the channel files of a song: one file per voice, one row per tick,
# "0x%08X,0x%02X" (tone word, volume byte). Run as: awk -f score.awk <file.score>
# The files are written into the current folder (or -v out=<folder>) as <song>_<channel>.<rate>hz.

function fail(msg) {
    # Voices are rendered after the whole score is read, when no one line is to blame.
    if (rendering) printf "score: %s\n", msg > "/dev/stderr"
    else printf "score line %d: %s\n", NR, msg > "/dev/stderr"
    failed = 1
    exit 1
}

# Sets opt[] from a text of "name=value" words; `known` lists the names allowed, between blanks.
function set_options(text, known,   n, words, i, kv, k) {
    for (k in opt) delete opt[k]
    n = split(text, words, " ")
    for (i = 1; i <= n; i++) {
        if (split(words[i], kv, "=") != 2) fail("option '" words[i] "' is not name=value")
        if (index(" " known " ", " " kv[1] " ") == 0) fail("unknown option '" kv[1] "'")
        opt[kv[1]] = kv[2]
    }
}

function option(name, fallback) {
    return (name in opt) ? opt[name] + 0 : fallback
}

# MIDI number of a note name such as C4, F#3 or Bb2; -1 when it is none.
function note_number(s,   letter, acc, oct, pc) {
    if (s !~ /^[A-G](#|b)?-?[0-9]$/) return -1
    letter = substr(s, 1, 1)
    pc = index("C.D.EF.G.A.B", letter) - 1
    acc = substr(s, 2, 1)
    if (acc == "#") { pc++; s = substr(s, 3) }
    else if (acc == "b") { pc--; s = substr(s, 3) }
    else s = substr(s, 2)
    oct = s + 0
    return 12 * (oct + 1) + pc
}

# Appends the tokens of a block line to the current block's text.
function add_tokens(from,   i) {
    for (i = from; i <= NF; i++) body[current] = body[current] " " $i
}

# Expands phrase names and repeats into plain tokens, at most 16 phrases deep.
function expand(text, depth,   n, t, i, name, count, rep, out, star) {
    if (depth > 16) fail("phrases nest too deep")
    out = ""
    n = split(text, t, " ")
    for (i = 1; i <= n; i++) {
        name = t[i]; count = 1
        star = index(name, "*")
        if (star > 0) { count = substr(name, star + 1) + 0; name = substr(name, 1, star - 1) }
        if (("phrase " name) in body) {
            for (rep = 0; rep < count; rep++) out = out " " expand(body["phrase " name], depth + 1)
        } else {
            if (star > 0) fail("'" t[i] "' repeats something that is not a phrase")
            out = out " " name
        }
    }
    return out
}

# Renders one voice into tone[] and vol[], returning its row count.
function render(ch,   text, n, t, i, tok, len, colon, name, ticks, k, m, period, v, p, rows, noise, d, r) {
    text = expand(body["voice " ch], 0)
    noise = substr(ch, 1, 3) == "noi"
    set_options(args["voice " ch], "volume sustain decay gap vibrato transpose")
    rows = 0
    n = split(text, t, " ")
    for (i = 1; i <= n; i++) {
        tok = t[i]; len = 1
        colon = index(tok, ":")
        if (colon > 0) { len = substr(tok, colon + 1) + 0; tok = substr(tok, 1, colon - 1) }
        ticks = len * unit
        if (tok == "r") {
            for (k = 0; k < ticks; k++) { tone[ch, rows] = 1; vol[ch, rows] = 0; rows++ }
        } else if (noise) {
            if (!(tok in drum_rate)) fail("voice " ch ": '" tok "' is no drum")
            for (k = 0; k < ticks; k++) {
                d = drum_fade[tok]
                tone[ch, rows] = drum_rate[tok]
                vol[ch, rows] = k < d ? int(drum_volume[tok] * (d - k) / d + 0.5) : 0
                rows++
            }
        } else {
            m = note_number(tok)
            if (m < 0) fail("voice " ch ": '" tok "' is no note")
            m += option("transpose", 0)
            period = 111860.8 / (440 * exp(log(2) * (m - 69) / 12))
            for (k = 0; k < ticks; k++) {
                p = period
                # Delayed vibrato: a cycle of 12 ticks (5 Hz at 60 Hz), from the seventh tick of a note.
                if (k >= 6) p = period * (1 + option("vibrato", 0) / 100 * sin(6.2831853 * (k - 6) / 12))
                tone[ch, rows] = int(p + 0.5)
                v = option("volume", 200) - option("decay", 0) * k
                if (v < option("sustain", 0)) v = option("sustain", 0)
                if (k >= ticks - option("gap", 0)) v = 0
                vol[ch, rows] = v
                rows++
            }
        }
    }
    return rows
}

BEGIN { current = ""; unit = 1; rate = 60; lead = 0; tail = 0; voices = 0 }

/^[ \t]*(#|$)/ { next }

# An indented line goes on with the block above it.
/^[ \t]/ {
    if (current == "") fail("tokens outside a block")
    add_tokens(1)
    next
}

$1 == "song" { song = $2; current = ""; next }
$1 == "rate" { rate = $2 + 0; current = ""; next }
$1 == "unit" { unit = $2 + 0; current = ""; next }
$1 == "lead" { lead = $2 + 0; current = ""; next }
$1 == "tail" { tail = $2 + 0; current = ""; next }

$1 == "phrase" {
    current = "phrase " $2
    body[current] = ""
    add_tokens(3)
    next
}

$1 == "voice" {
    if ($2 !~ /^(ton|noi)[0-9][0-9]$/) fail("voice '" $2 "' is not tonNN or noiNN")
    current = "voice " $2
    body[current] = ""
    args[current] = ""
    for (i = 3; i <= NF; i++) {
        if ($i !~ /=/) break
        args[current] = args[current] " " $i
    }
    order[++voices] = $2
    add_tokens(i)
    next
}

$1 == "drum" {
    text = ""
    for (i = 3; i <= NF; i++) text = text " " $i
    set_options(text, "rate volume fade")
    drum_rate[$2] = option("rate", 32)
    drum_volume[$2] = option("volume", 200)
    drum_fade[$2] = option("fade", 4)
    if (drum_fade[$2] < 1) drum_fade[$2] = 1
    current = ""
    next
}

{ fail("unknown line '" $1 "'") }

END {
    if (failed) exit 1
    if (song == "" || voices == 0) { print "score: no song or no voices" > "/dev/stderr"; exit 1 }
    longest = 0
    rendering = 1
    for (j = 1; j <= voices; j++) {
        length_of[order[j]] = render(order[j])
        if (length_of[order[j]] > longest) longest = length_of[order[j]]
    }
    total = lead + longest + tail
    dir = (out == "") ? "" : out "/"
    for (j = 1; j <= voices; j++) {
        ch = order[j]
        file = dir song "_" ch "." rate "hz"
        for (r = 0; r < total; r++) {
            k = r - lead
            if (k >= 0 && k < length_of[ch]) printf "0x%08X,0x%02X\n", tone[ch, k], vol[ch, k] > file
            else printf "0x%08X,0x%02X\n", 1, 0 > file
        }
        close(file)
        printf "Wrote %s (%d rows)\n", file, total
    }
}
