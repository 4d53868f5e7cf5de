// The placement search: blocks of equal students, largest types first, placed
// directly or after moving other students out of the way (one level deep).
#include <algorithm>
#include <cstdio>

#include "organiser/engine.hpp"
#include "text/text.hpp"

namespace tarvel::organiser::detail {

// ---------------------------------------------------------------- window side

void Engine::refreshWindow()
{
    // The callback runs at every call, the stop question only until it first answers true. A stop
    // sets organizerStop to 1 and currentStudent to -1, which ends the loop of placeStudents and
    // makes searchPlacement give up at its entry.
    cb.refresh(memoryBudget);
    if (!stopSeen && cb.stopRequested()) {
        stopSeen = true;
        organizerStop = 1;
        currentStudent = -1;
    }
}

// Each record without a group adds its count, so merged records weigh as many students as they
// hold.
int Engine::unplacedCount() const
{
    int n = 0;
    for (int i = 0; i < studentCount; ++i)
        if (students[i].group < 0)
            n += students[i].count;
    return n;
}

namespace {

// The block's subject abbreviations for the status text, cut to three characters, in entry order.
std::string subjectList(Engine& e, const StudentRecord& st)
{
    std::string out;
    for (int k = 0; k < e.subjectSlotsInUse; ++k) {
        int s = st.entries[static_cast<std::size_t>(k)].subject;
        if (s < 0)
            continue;
        out += text::cut(codeText(e.courseSubjects[s].asig), 3);
        out += " ";
    }
    return out;
}

} // namespace

// Shows the mode banner, the block size and the block's subjects. The counters get the current
// student as a 1-based number, or 0 for an index of -1 or below.
void Engine::showPlacingProgress(int student, int count)
{
    std::string text = regeneratingRun == 0 ? "* *     G E N E R A N D O     * *\n"
                                            : "* *   R E G E N E R A N D O   * *\n";
    text += "* \n";
    char buf[64];
    std::snprintf(buf, sizeof buf, " Colocando %d alumnos del tipo:\n", count);
    text += buf;
    text += "* ";
    if (student >= 0 && student < studentCount)
        text += subjectList(*this, students[student]);
    text += " *";
    status = text;
    cb.statusText(text);
    cb.counters(student < -1 ? 0 : student + 1, unplacedCount());
}

// Names the block that could not be placed, with blockSize as its size; cannotPlace keeps the text
// for the output.
void Engine::reportCannotPlace(int start)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "\nNO PUEDO COLOCAR: %d alumnos del tipo: \n", blockSize);
    std::string text = buf;
    text += "* ";
    if (start >= 0 && start < studentCount)
        text += subjectList(*this, students[start]);
    text += " *";
    status = text;
    cannotPlace = text;
    cb.statusText(text);
}

// Final banner and counters; the refresh gets the starting memory budget, and currentStudent -1
// marks that no block is being placed.
void Engine::finishOrganizerRun()
{
    status = " \n* * *   F I N   * * * ";
    cb.counters(0, unplacedCount());
    cb.refresh(kMemoryBudgetStart);
    cb.statusText(status);
    currentStudent = -1;
}

// ---------------------------------------------------------------- node arrays

std::unique_ptr<NodeArray> Engine::creaArbol(int n)
{
    // Makes min(n, kNodeArrayMax) nodes, each with subjectSlotsInUse + 1 entries; the last node's
    // key -2 marks the end. A full-size spare array is reused only when its width still matches.
    int m = std::min(n, kNodeArrayMax);
    auto arr = std::make_unique<NodeArray>();
    // A failed allocation reports its tag, sets organizerStop to 2 and currentStudent to
    // kStudentsMemoryFailed, which the entry test of searchPlacement lets through, and hands the
    // caller null.
    auto failed = [&](const char* tag) -> std::unique_ptr<NodeArray> {
        memInsuf(tag);
        organizerStop = 2;
        currentStudent = kStudentsMemoryFailed;
        return nullptr;
    };
    // A full array kept by keepCandidateArray is as made; taking it still
    // passes the two allocation points, as making one would.
    if (m == kNodeArrayMax && !spareArrays.empty() && spareArrays.back()->width == subjectSlotsInUse + 1) {
        if (cb.failAllocation("EN CREA ARBOL 1"))
            return failed("EN CREA ARBOL 1");
        if (cb.failAllocation("EN CREA ARBOL 2"))
            return failed("EN CREA ARBOL 2");
        std::unique_ptr<NodeArray> spare = std::move(spareArrays.back());
        spareArrays.pop_back();
        return spare;
    }
    // A size below one counts as a failure under the first tag.
    if (m < 1 || !allocate("EN CREA ARBOL 1", [&] { arr->nodes.resize(static_cast<std::size_t>(m)); }))
        return failed("EN CREA ARBOL 1");
    arr->width = subjectSlotsInUse + 1;
    if (!allocate("EN CREA ARBOL 2", [&] {
            arr->entries.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(arr->width), NodeEntry{});
        }))
        return failed("EN CREA ARBOL 2");
    arr->nodes.back().key = -2;
    return arr;
}

// Every level of the search makes a candidate array of 201 nodes, and most
// levels write few of them or none: cleared as far as it was written, the
// array is kept for the next level instead of being released.
void Engine::keepCandidateArray(std::unique_ptr<NodeArray> arr)
{
    // A null array from a failed creaArbol is simply dropped.
    if (!arr)
        return;
    resetCandidates(*arr);
    spareArrays.push_back(std::move(arr));
}

void Engine::copyTreeNode(NodeArray& to, int ti, NodeArray& from, int fi)
{
    TreeNode& t = to.node(ti);
    const TreeNode& f = from.node(fi);
    t.key = f.key;
    t.count = f.count;
    t.course = f.course;
    t.opcion = f.opcion;
    t.repite = f.repite;
    t.formerGroup = f.formerGroup;
    t.newGroup = f.newGroup;
    // Candidate nodes never carry children of their own.
    t.children.reset();
    for (int e = 0; e < subjectSlotsInUse; ++e)
        to.entry(ti, e) = from.entry(fi, e);
}

void Engine::resetCandidates(NodeArray& cands)
{
    // Clears only the nodes written since the last reset, never past kCandidates and never the
    // last node with its end marker; written then starts again at 0.
    for (int i = 0; i < cands.written && i < kCandidates && i < cands.size() - 1; ++i) {
        cands.node(i) = TreeNode{};
        for (int e = 0; e < cands.width; ++e)
            cands.entry(i, e) = NodeEntry{};
    }
    cands.written = 0;
}

// ---------------------------------------------------------------- node moves

int Engine::findUnplacedStudent(NodeArray& arr, int node)
{
    // The search covers the keyFirst/keyEnd range of the node's key, or all students when the key
    // lies outside that table. It returns the first movable, unplaced student matching course,
    // option, repeat flag and key, or -1.
    const TreeNode& nd = arr.node(node);
    // Only students of the node's key can match.
    int from = 0, to = studentCount;
    if (std::size_t k = static_cast<std::size_t>(nd.key + 1); nd.key >= -1 && k < keyFirst.size()) {
        from = keyFirst[k];
        to = keyEnd[k];
    }
    for (int i = from; i < to; ++i) {
        const StudentRecord& st = students[i];
        if (!st.fixed && st.course == nd.course && st.group < 0 && st.opcion == nd.opcion &&
            st.repite == nd.repite && st.key == nd.key)
            return i;
    }
    return -1;
}

// Puts one student where the node says, at its former or new place. It updates group total,
// subject cell, the cell's committed connection, division total, the student's entry and the
// option count for A to J. Entries without subject or division are skipped; a division at or over
// ndiv, or a subject without rows, changes nothing. unplaceStudent undoes these steps.
void Engine::placeStudentByNode(NodeArray& arr, int node, int student, bool former)
{
    const TreeNode& nd = arr.node(node);
    StudentRecord& st = students[student];
    int g = former ? nd.formerGroup : nd.newGroup;
    CourseWork* cw = nd.course >= 0 ? &courseWork[nd.course] : nullptr;
    if (g >= 0 && cw) {
        setStudentGroup(student, g);
        cw->groupTotals[g] += 1;
    }
    for (int e = 0; e < subjectSlotsInUse; ++e) {
        const NodeEntry& ne = arr.entry(node, e);
        int s = ne.subject;
        int dv = former ? ne.formerDivision : ne.newDivision;
        int con = former ? ne.formerConnection : ne.newConnection;
        if (s < 0 || dv < 0)
            continue;
        SubjectWork& sw = subjectWork[s];
        if (dv >= sw.ndiv || !sw.hasRows)
            continue;
        if (g >= 0) {
            sw.addToCell(dv, g, 1);
            sw.setCommitted(dv, g, con);
        }
        sw.divisionTotals[dv] += 1;
        st.entries[static_cast<std::size_t>(e)].division = dv;
        st.entries[static_cast<std::size_t>(e)].connection = con;
    }
    if (nd.opcion >= 'A' && nd.opcion <= 'J' && g >= 0 && cw)
        cw->optionCounts[g][static_cast<std::size_t>(nd.opcion - 'A')] += 1;
}

// Places up to count students and stops early when none matches any more, so a node may end partly
// placed.
void Engine::placeNode(NodeArray& arr, int node, bool former)
{
    int count = arr.node(node).count;
    for (int i = 0; i < count; ++i) {
        int st = findUnplacedStudent(arr, node);
        if (st < 0)
            return;
        placeStudentByNode(arr, node, st, former);
    }
}

// Finds a movable student in the node's former or new group with the same subjects and, where it
// has a division, the same one; a subject without a division never matches. A valid group uses its
// list, otherwise all students are scanned.
int Engine::findStudentAt(NodeArray& arr, int node, bool former)
{
    const TreeNode& nd = arr.node(node);
    int g = former ? nd.formerGroup : nd.newGroup;
    auto matches = [&](int i) {
        const StudentRecord& st = students[i];
        if (st.fixed || st.course != nd.course || st.group != g || st.opcion != nd.opcion ||
            st.repite != nd.repite)
            return false;
        for (int e = 0; e < subjectSlotsInUse; ++e) {
            const Entry& en = st.entries[static_cast<std::size_t>(e)];
            const NodeEntry& ne = arr.entry(node, e);
            if (en.subject != ne.subject)
                return false;
            if (en.subject >= 0 && en.division < 0)
                return false;
            if (en.division >= 0 && en.division != (former ? ne.formerDivision : ne.newDivision))
                return false;
        }
        return true;
    };
    if (g >= 0 && g < static_cast<int>(groupStudents.size())) {
        for (int i : groupStudents[static_cast<std::size_t>(g)])
            if (matches(i))
                return i;
        return -1;
    }
    for (int i = 0; i < studentCount; ++i)
        if (matches(i))
            return i;
    return -1;
}

// Mirror of placeStudentByNode; the cell's committed connection is cleared only when the cell
// empties, as other students may still hold it.
void Engine::unplaceStudent(NodeArray& arr, int node, int student, bool former)
{
    const TreeNode& nd = arr.node(node);
    StudentRecord& st = students[student];
    int g = former ? nd.formerGroup : nd.newGroup;
    CourseWork* cw = nd.course >= 0 ? &courseWork[nd.course] : nullptr;
    if (g >= 0 && cw) {
        setStudentGroup(student, -1);
        cw->groupTotals[g] -= 1;
    }
    for (int e = 0; e < subjectSlotsInUse; ++e) {
        const NodeEntry& ne = arr.entry(node, e);
        int s = ne.subject;
        int dv = former ? ne.formerDivision : ne.newDivision;
        if (s < 0 || dv < 0)
            continue;
        SubjectWork& sw = subjectWork[s];
        if (dv >= sw.ndiv || !sw.hasRows)
            continue;
        if (g >= 0) {
            sw.addToCell(dv, g, -1);
            if (sw.cell(dv, g) == 0)
                sw.setCommitted(dv, g, -1);
        }
        sw.divisionTotals[dv] -= 1;
        st.entries[static_cast<std::size_t>(e)].division = -1;
        st.entries[static_cast<std::size_t>(e)].connection = -1;
    }
    if (nd.opcion >= 'A' && nd.opcion <= 'J' && g >= 0 && cw)
        cw->optionCounts[g][static_cast<std::size_t>(nd.opcion - 'A')] -= 1;
}

void Engine::unplaceNode(NodeArray& arr, int node, bool former)
{
    int count = arr.node(node).count;
    for (int i = 0; i < count; ++i) {
        int st = findStudentAt(arr, node, former);
        if (st < 0)
            return;
        unplaceStudent(arr, node, st, former);
    }
}

// Walks the list to the first node with count 0, taking each node with a new group out of it and
// then descending into its children.
void Engine::unplaceTreeFromNew(NodeArray& arr)
{
    for (int i = 0; i < kCandidates && i < arr.size(); ++i) {
        TreeNode& nd = arr.node(i);
        if (nd.count == 0)
            break;
        if (nd.count > 0 && nd.newGroup >= 0)
            unplaceNode(arr, i, false);
        if (nd.children)
            unplaceTreeFromNew(*nd.children);
    }
}

void Engine::placeTreeAtFormer(NodeArray& arr)
{
    for (int i = 0; i < kCandidates && i < arr.size(); ++i) {
        TreeNode& nd = arr.node(i);
        if (nd.count == 0)
            break;
        if (nd.count > 0 && nd.formerGroup >= 0)
            placeNode(arr, i, true);
        if (nd.children)
            placeTreeAtFormer(*nd.children);
    }
}

// Undoes a displacement tree: students leave their new places first, because placeNode only picks
// students without a group when putting them back.
void Engine::restoreChildren(NodeArray& arr)
{
    unplaceTreeFromNew(arr);
    placeTreeAtFormer(arr);
}

// ---------------------------------------------------------------- the run

int Engine::computeBlockSize(int current, int previous)
{
    // The block ends at current and is the run of students with its key counted backwards. It is
    // capped by the group size and the smallest subject size: ideal sizes with tryOptimalSizes,
    // maxalum otherwise. When the run continues past current, the previous block size caps it too;
    // 12 students, subject cap 5 and a larger group cap give 5, 5, 2.
    const StudentRecord& st = students[current];
    int run = 0;
    for (int j = current; j >= 0 && students[j].key == st.key; --j)
        ++run;
    int groupCap = tryOptimalSizes ? courseWork[st.course].ideal : courses[st.course].maxalum;
    int subjectCap = 1000;
    for (int e = 0; e < subjectSlotsInUse; ++e) {
        int s = st.entries[static_cast<std::size_t>(e)].subject;
        if (s < 0)
            continue;
        int cap = tryOptimalSizes ? subjectWork[s].ideal : courseSubjects[s].maxalum;
        subjectCap = std::min(subjectCap, cap);
    }
    int size = std::min({subjectCap, groupCap, run});
    if (current + 1 < studentCount && students[current + 1].key == st.key)
        size = std::min(size, previous);
    return size;
}

// Places the course's students block by block, from the last student down, passing over fixed
// students, other courses and, in Uno mode, unselected ones. Each block tries flags a, b and d at
// 0 and 1, and c at 0 only with tryOptimalSizes. Within each setting the direct search (d 0) comes
// first. A block none of them places ends the run.
void Engine::placeStudents(const Code& courseCode)
{
    int course = findCourse(courseCode);
    blockSize = 1000;
    currentStudent = studentCount - 1;
    organizerStop = 0;
    while (currentStudent >= 0) {
        if (organizerStop == 1) {
            refreshWindow();
            return;
        }
        // The block's first student is taken before the refresh: a stop
        // pressed there sets the current student to -1, and the block must
        // still be reported on its own student.
        const int at = currentStudent;
        const StudentRecord& st = students[at];
        if (st.fixed || st.course != course || (organizerMode == Mode::Uno && st.selec == 0)) {
            --currentStudent;
            continue;
        }
        refreshWindow();
        // Never below one student: a block of none would never move the run on.
        blockSize = std::max(1, computeBlockSize(at, blockSize));
        showPlacingProgress(at, blockSize);
        const int start = at;
        bool placed = false;
        for (int a = 0; a <= 1 && !placed; ++a)
            for (int b = 0; b <= 1 && !placed; ++b)
                for (int c = tryOptimalSizes ? 0 : 1; c <= 1 && !placed; ++c)
                    for (int d = 0; d <= 1 && !placed; ++d) {
                        // A two-node list: the block as node 0 and the end marker.
                        auto node = creaArbol(2);
                        if (!node) {
                            // This combination is lost; the next one allocates again.
                            organizerStop = 1;
                            continue;
                        }
                        TreeNode& nd = node->node(0);
                        const StudentRecord& first = students[start];
                        nd.key = first.key;
                        nd.count = blockSize;
                        nd.course = first.course;
                        nd.opcion = first.opcion;
                        nd.repite = first.repite;
                        nd.formerGroup = nd.newGroup = -1;
                        for (int e = 0; e < subjectSlotsInUse; ++e)
                            node->entry(0, e).subject = first.entries[static_cast<std::size_t>(e)].subject;
                        // Reset before each try so that one failed combination does not stop the
                        // next; a failure leaves it at 1.
                        organizerStop = 0;
                        if (searchPlacement(*node, a, b, c, d) == 1)
                            placed = true;
                        else
                            organizerStop = 1;
                    }
        if (placed) {
            currentStudent -= blockSize;
            continue;
        }
        reportCannotPlace(start);
        currentStudent = start - blockSize;
        return;
    }
}

// Places each node of the list in order. chooseStrategy answers -1, 0 for a direct fit, or a count
// r of candidate nodes in temp to move out first. Those become a child list, the node is placed,
// and the children are searched one level shallower. A failed child search is undone and the next
// alternative is asked for. Returns 1 only when no node failed.
int Engine::searchPlacement(NodeArray& list, int a, int b, int c, int depth)
{
    // A stop (currentStudent -1) ends the search here; the memory-failure value passes.
    if (currentStudent < 0 && currentStudent != kStudentsMemoryFailed) {
        organizerStop = 1;
        return 0;
    }
    refreshWindow();
    std::unique_ptr<NodeArray> temp = creaArbol(kNodeArrayMax);
    // The estimated size of the candidate array counts against memoryBudget while this level runs,
    // so refresh sees the depth; it is given back before returning.
    const int taken = kNodeArrayMax * (28 + 8 * (subjectSlotsInUse + 1));
    memoryBudget -= taken;
    std::array<char, kCandidates> ok;
    ok.fill(1);
    for (int i = 0; i < kCandidates; ++i) {
        if (i >= list.size() || list.node(i).count == 0)
            break;
        // After one failure the later nodes are not tried.
        if (i > 0 && !ok[static_cast<std::size_t>(i - 1)]) {
            ok[static_cast<std::size_t>(i)] = 0;
            continue;
        }
        bool restart = true;
        bool placed = false;
        for (;;) {
            if (organizerStop != 0)
                break;
            // restart is true only for the first question about node i; later questions continue
            // where the strategy stopped.
            int r = chooseStrategy(list, i, a, b, c, depth, temp.get(), restart);
            restart = false;
            if (r == -1)
                break;
            if (r == 0) {
                placeNode(list, i);
                placed = true;
                break;
            }
            // tryDirectPlacement answers only 0 or -1, so a positive r comes from depth above 0;
            // without temp there are no candidates.
            if (depth == 0 || !temp)
                break;
            std::unique_ptr<NodeArray> children = creaArbol(r + 1);
            if (!children)
                break;
            for (int x = 0; x < r && x < children->size() - 1; ++x)
                copyTreeNode(*children, x, *temp, x);
            // Candidates leave their former places so that node i finds room; the end-marker node
            // is left alone.
            for (int x = 0; x < children->size() - 1; ++x)
                if (children->node(x).count > 0)
                    unplaceNode(*children, x, true);
            placeNode(list, i);
            list.node(i).children = std::move(children);
            int rr = searchPlacement(*list.node(i).children, a, b, c, depth - 1);
            if (rr == 1) {
                placed = true;
                break;
            }
            // Undo in reverse: the node leaves its new group, the children go back to their former
            // places, and the child list is dropped.
            unplaceNode(list, i, false);
            restoreChildren(*list.node(i).children);
            list.node(i).children.reset();
        }
        if (!placed)
            ok[static_cast<std::size_t>(i)] = 0;
    }
    keepCandidateArray(std::move(temp));
    memoryBudget += taken;
    return std::all_of(ok.begin(), ok.end(), [](char x) { return x == 1; }) ? 1 : 0;
}

// Depth 0 tries only a direct placement. Above it the phases run in order, each resuming from
// saved state on later calls: one type moved out, a whole group moved, or one subject's students
// moved. Phases 2 and 3 need a, b and c all set. placeStudents gives depth 0 or 1, so recursion
// below never touches phase.
int Engine::chooseStrategy(NodeArray& arr, int node, int a, int b, int c, int depth, NodeArray* temp, bool restart)
{
    if (depth == 0)
        return tryDirectPlacement(arr, node, a, b, c);
    if (!temp)
        return -1;
    if (restart) {
        phase = 1;
        phaseRestart = true;
    }
    if (phase == 1) {
        int r = displaceOneType(arr, node, a, b, c, *temp, phaseRestart);
        phaseRestart = false;
        if (r > 0)
            return r;
        phase = 2;
        phaseRestart = true;
    }
    if (!(a && b && c))
        return -1;
    if (phase == 2) {
        int r = displaceGroup(arr, node, a, b, c, *temp, phaseRestart);
        phaseRestart = false;
        if (r > 0)
            return r;
        phase = 3;
        phaseRestart = true;
    }
    if (phase == 3) {
        int r = displaceBySubject(arr, node, a, b, c, *temp, phaseRestart);
        phaseRestart = false;
        if (r > 0)
            return r;
        phase = 4;
    }
    return -1;
}

namespace {

// The node's entries of the same option block as entry e, in entry order.
int blockEntries(Engine& en, NodeArray& arr, int node, int e, int* out)
{
    // With entries 1, 3 and 4 in the same option block as e, out holds 1, 3, 4 and 3 is returned;
    // e is always among them.
    int blopt = en.courseSubjects[arr.entry(node, e).subject].blopt;
    int n = 0;
    for (int x = 0; x < en.subjectSlotsInUse; ++x) {
        int s = arr.entry(node, x).subject;
        if (s >= 0 && en.courseSubjects[s].blopt == blopt)
            out[n++] = x;
    }
    return n;
}

} // namespace

// Looks, in group order, for the first group with room and an allowed option where each option
// block has an entry order, one of size! permutations. In that order every entry must get a
// division with room and a connection. Nothing is placed: the choices go into the node's new
// fields and 0 is returned, or -1 when no group fits.
int Engine::tryDirectPlacement(NodeArray& arr, int node, int a, int b, int c)
{
    TreeNode& nd = arr.node(node);
    if (nd.course < 0)
        return -1;
    const int course = nd.course;
    const int ng = courses[course].ngrup;
    const int n = nd.count;
    for (int i = 0; i < courseSubjectCount; ++i)
        subjectWork[i].copyCommitted();
    int chosenDiv[kSlots + 1];
    int chosenCon[kSlots + 1];
    int block[kSlots + 1];
    int perm[kSlots + 1];
    int taken = -1;
    for (int g = 0; g < ng && taken < 0; ++g) {
        if (!groupHasRoom(course, g, c, n) || !optionAllowed(course, g, nd.opcion, separateOptions, c))
            continue;
        std::fill(std::begin(chosenDiv), std::end(chosenDiv), -1);
        std::fill(std::begin(chosenCon), std::end(chosenCon), -1);
        bool fits = true;
        for (int e = 0; e < subjectSlotsInUse && fits; ++e) {
            if (arr.entry(node, e).subject < 0 || chosenDiv[e] != -1)
                continue;
            int size = blockEntries(*this, arr, node, e, block);
            int L = courseSubjects[arr.entry(node, e).subject].nasalum;
            int perms = factorial(size);
            bool blockFits = false;
            for (int p = 0; p < perms && !blockFits; ++p) {
                nthPermutation(size, p, perm);
                for (int k = 0; k < size; ++k) {
                    chosenDiv[block[k]] = chosenCon[block[k]] = -1;
                    // Before each order the block's entries lose their choices and their subjects'
                    // cells are refreshed from the committed state, so a failed order leaves
                    // nothing behind.
                    subjectWork[arr.entry(node, block[k]).subject].copyCommitted();
                }
                bool all = true;
                for (int k = 0; k < size && all; ++k) {
                    int e3 = block[perm[k]];
                    int s3 = arr.entry(node, e3).subject;
                    bool got = false;
                    // a2 and b2 try 0 first and reach 1 only when the caller's flag is set.
                    for (int a2 = 0; a2 <= a && !got; ++a2)
                        for (int b2 = 0; b2 <= b && !got; ++b2)
                            for (int dv = 0; dv < subjectWork[s3].openDivisions && !got; ++dv) {
                                refreshWindow();
                                if (!divisionTakesGroup(s3, dv, g, a2) || !groupKeepsDivision(s3, dv, g, b2) ||
                                    !divisionHasRoom(s3, dv, g, c, n) || !blockRingAllows(s3, dv, g, a2, b2, c))
                                    continue;
                                // L is the connection count of entry e's subject and serves the
                                // whole block; the first connection allowed and accepted by
                                // commitConnection is taken.
                                for (int q = 0; q < L; ++q)
                                    if (connectionAllowed(s3, dv, g, q, a2, b2, c) &&
                                        commitConnection(arr, node, chosenDiv, chosenCon, s3, dv, g, q) == 1) {
                                        chosenDiv[e3] = dv;
                                        chosenCon[e3] = q;
                                        got = true;
                                        break;
                                    }
                            }
                    if (!got)
                        all = false;
                }
                blockFits = all;
            }
            if (!blockFits)
                fits = false;
        }
        if (fits)
            taken = g;
    }
    if (taken < 0)
        return -1;
    nd.newGroup = taken;
    for (int e = 0; e < subjectSlotsInUse; ++e) {
        arr.entry(node, e).newDivision = chosenDiv[e];
        arr.entry(node, e).newConnection = chosenCon[e];
    }
    return 0;
}

// ---------------------------------------------------------------- displacement

int Engine::addCandidate(int student, NodeArray& cands, int n)
{
    // Adds n students to the first node holding fewer than 3 whose course, former group, option,
    // repeat flag, subjects and former divisions match. Otherwise a new node opens at the first
    // key -1 slot. When all kCandidates nodes are in use and none matches, nothing is added.
    // Returns the used nodes in the written range.
    const StudentRecord& st = students[student];
    int i = 0;
    bool added = false;
    for (; i < kCandidates; ++i) {
        TreeNode& nd = cands.node(i);
        if (nd.key == -1)
            break;
        if (nd.count >= 3 || nd.course != st.course || nd.formerGroup != st.group || nd.opcion != st.opcion ||
            nd.repite != st.repite)
            continue;
        bool same = true;
        for (int e = 0; e < subjectSlotsInUse && same; ++e) {
            const NodeEntry& ne = cands.entry(i, e);
            const Entry& en = st.entries[static_cast<std::size_t>(e)];
            same = ne.subject == en.subject && ne.formerDivision == en.division;
        }
        if (same) {
            nd.count += n;
            added = true;
            break;
        }
    }
    if (!added && i < kCandidates) {
        cands.written = std::max(cands.written, i + 1);
        TreeNode& nd = cands.node(i);
        nd.key = st.key;
        nd.course = st.course;
        nd.formerGroup = st.group;
        nd.newGroup = -1;
        nd.opcion = st.opcion;
        nd.repite = st.repite;
        nd.count = n;
        nd.children.reset();
        for (int e = 0; e < subjectSlotsInUse; ++e) {
            NodeEntry& ne = cands.entry(i, e);
            const Entry& en = st.entries[static_cast<std::size_t>(e)];
            ne = NodeEntry{};
            ne.subject = en.subject;
            // An entry without a division keeps default former values.
            if (en.division != -1) {
                ne.formerDivision = en.division;
                ne.formerConnection = en.connection;
            }
        }
    }
    int used = 0;
    for (int x = 0; x < cands.written; ++x)
        if (cands.node(x).key != -1)
            ++used;
    return used;
}

// Tests whether the node fits in group g once the candidates leave it. The candidates are taken
// out, the division and connection search of tryDirectPlacement runs, and they are put back either
// way. The search resumes from the divisions and permutations saved in st, so a repeated call for
// the same candidates yields a later alternative.
bool Engine::tryPlacementInGroup(NodeArray& arr, int node, NodeArray& cands, int g, int course, StrategyState& st,
                                 int* outDiv, int* outCon, int a, int b, int c)
{
    TreeNode& nd = arr.node(node);
    for (int x = 0; x < cands.written; ++x)
        if (cands.node(x).key != -1)
            unplaceNode(cands, x, true);
    // Students put back after a failed search elsewhere regain their
    // committed connections only, and the block's own subjects alone are
    // refreshed below: without this the count of teachers and the ring
    // checks would not see such a class running in its connection.
    for (int i = 0; i < courseSubjectCount; ++i)
        subjectWork[i].mergeCommitted();

    bool fits = true;
    int block[kSlots + 1];
    int perm[kSlots + 1];
    std::array<int, kSlots + 1> permFound{};
    permFound.fill(-1);
    if (groupHasRoom(course, g, c, nd.count) && optionAllowed(course, g, nd.opcion, separateOptions, c)) {
        std::fill(outDiv, outDiv + kSlots + 1, -1);
        std::fill(outCon, outCon + kSlots + 1, -1);
        bool anyEntry = false;
        for (int e = 0; e < subjectSlotsInUse && fits; ++e) {
            if (arr.entry(node, e).subject < 0 || outDiv[e] != -1)
                continue;
            anyEntry = true;
            int size = blockEntries(*this, arr, node, e, block);
            int L = courseSubjects[arr.entry(node, e).subject].nasalum;
            int perms = factorial(size);
            bool blockFits = false;
            // Permutations resume from the one that last worked for this entry.
            for (int p = st.resumePermutations[static_cast<std::size_t>(e)]; p < perms && !blockFits; ++p) {
                nthPermutation(size, p, perm);
                for (int k = 0; k < size; ++k) {
                    outDiv[block[k]] = outCon[block[k]] = -1;
                    subjectWork[arr.entry(node, block[k]).subject].copyCommitted();
                }
                bool all = true;
                for (int k = 0; k < size && all; ++k) {
                    int e3 = block[perm[k]];
                    int s3 = arr.entry(node, e3).subject;
                    bool got = false;
                    // Divisions resume just past the one last given to this entry.
                    for (int dv = st.resumeDivisions[static_cast<std::size_t>(e3)] + 1;
                         dv < subjectWork[s3].openDivisions && !got; ++dv) {
                        refreshWindow();
                        if (!divisionTakesGroup(s3, dv, g, a) || !groupKeepsDivision(s3, dv, g, b) ||
                            !divisionHasRoom(s3, dv, g, c, nd.count) || !blockRingAllows(s3, dv, g, a, b, c))
                            continue;
                        for (int q = 0; q < L; ++q)
                            if (connectionAllowed(s3, dv, g, q, a, b, c) &&
                                commitConnection(arr, node, outDiv, outCon, s3, dv, g, q) == 1) {
                                outDiv[e3] = dv;
                                outCon[e3] = q;
                                got = true;
                                break;
                            }
                    }
                    if (!got)
                        all = false;
                }
                if (all) {
                    blockFits = true;
                    permFound[static_cast<std::size_t>(e)] = p;
                }
            }
            // A block whose permutations are all used up does not fit: its
            // entries would be left without a division.
            if (!blockFits)
                fits = false;
        }
        // Without subject entries a candidate set can be used one way only.
        if (fits && !anyEntry && st.returned)
            fits = false;
    } else {
        fits = false;
    }
    // If entry 2 got division 1 now, the next call starts entry 2 at division 2.
    if (fits) {
        // The next call for this candidate set resumes after every division
        // given now, so that it can only return an alternative not seen yet.
        for (int e = 0; e < subjectSlotsInUse; ++e) {
            if (outDiv[e] != -1)
                st.resumeDivisions[static_cast<std::size_t>(e)] = outDiv[e];
            if (permFound[static_cast<std::size_t>(e)] != -1)
                st.resumePermutations[static_cast<std::size_t>(e)] = permFound[static_cast<std::size_t>(e)];
        }
        st.roomTestReturned();
    }
    // placeNode picks unplaced students again, so the records put back may differ from those taken
    // out, though they match the node.
    for (int x = 0; x < cands.written; ++x)
        if (cands.node(x).key != -1)
            placeNode(cands, x, true);
    return fits;
}

// A strategy that found room: the node goes to that group with the divisions
// and connections the room test chose; returns the number of candidate nodes.
int Engine::adoptPlacement(NodeArray& arr, int node, int group, const int* outDiv, const int* outCon,
                           int nodes)
{
    arr.node(node).newGroup = group;
    for (int e = 0; e < subjectSlotsInUse; ++e) {
        arr.entry(node, e).newDivision = outDiv[e];
        arr.entry(node, e).newConnection = outCon[e];
    }
    return nodes;
}

// The table has typeCount + 2 slots so keys -1 to typeCount fit at key + 1; only movable students
// of the group are counted.
void Engine::countMovableByKey(int g)
{
    movableByKey.assign(static_cast<std::size_t>(typeCount + 2), 0);
    for (int i : groupStudents[static_cast<std::size_t>(g)]) {
        const StudentRecord& st = students[i];
        if (!st.fixed && st.key >= -1 && st.key <= typeCount)
            ++movableByKey[static_cast<std::size_t>(st.key + 1)];
    }
}

// Phase 1: for each group from the saved one, each type of the course other than the node's own
// offers its movable students there as candidates. Position and type are saved whether or not a
// fit is found. The next call thus resumes at the same pair for its next alternative; an exhausted
// search leaves position at ngrup.
int Engine::displaceOneType(NodeArray& arr, int node, int a, int b, int c, NodeArray& cands, bool restart)
{
    TreeNode& nd = arr.node(node);
    if (nd.course < 0)
        return -1;
    StrategyState& state = phase1;
    if (restart) {
        state.position = 0;
        state.type = 0;
        state.resetRoomTest();
    }
    const int ng = courses[nd.course].ngrup;
    const Code& courseCode = courses[nd.course].abrev;
    int outDiv[kSlots + 1];
    int outCon[kSlots + 1];
    int nodes = 0;
    bool found = false;
    int g = state.position;
    int t = state.type;
    for (; g < ng && !found; ++g) {
        // Most types have no movable student in the group: the counts let
        // those pass without a walk over the group's students.
        countMovableByKey(g);
        for (t = g == state.position ? state.type : 0; t < typeCount; ++t) {
            const TypeRecord& type = types[t];
            // A type of another course, or the node's own type, offers no candidates.
            if (!sameCode(type.course, courseCode) || type.id == nd.key)
                continue;
            resetCandidates(cands);
            nodes = 0;
            if (movableCount(type.id) > 0)
                for (int i : groupStudents[static_cast<std::size_t>(g)]) {
                    const StudentRecord& st = students[i];
                    if (!st.fixed && st.key == type.id)
                        nodes = addCandidate(i, cands, 1);
                }
            if (nodes > 0) {
                if (tryPlacementInGroup(arr, node, cands, g, nd.course, state, outDiv, outCon, a, b, c)) {
                    found = true;
                    break;
                }
                // The room test puts the candidates back through the search
                // for unplaced students, which may pick other records.
                countMovableByKey(g);
            }
            // The next type starts its room test afresh.
            state.resetRoomTest();
        }
        if (found)
            break;
    }
    state.position = g;
    state.type = t;
    if (!found)
        return -1;
    return adoptPlacement(arr, node, g, outDiv, outCon, nodes);
}

// Phase 2: all movable students of the course in one group become candidates, group by group from
// the saved position, which stays on the group found.
int Engine::displaceGroup(NodeArray& arr, int node, int a, int b, int c, NodeArray& cands, bool restart)
{
    TreeNode& nd = arr.node(node);
    if (nd.course < 0)
        return -1;
    StrategyState& state = phase2;
    if (restart) {
        state.position = 0;
        state.resetRoomTest();
    }
    const int ng = courses[nd.course].ngrup;
    int outDiv[kSlots + 1];
    int outCon[kSlots + 1];
    int nodes = 0;
    bool found = false;
    int g = state.position;
    for (; g < ng; ++g) {
        resetCandidates(cands);
        nodes = 0;
        for (int i : groupStudents[static_cast<std::size_t>(g)]) {
            const StudentRecord& st = students[i];
            if (st.course == nd.course && !st.fixed)
                nodes = addCandidate(i, cands, 1);
        }
        if (nodes > 0 && tryPlacementInGroup(arr, node, cands, g, nd.course, state, outDiv, outCon, a, b, c)) {
            found = true;
            break;
        }
        state.resetRoomTest();
    }
    state.position = g;
    if (!found)
        return -1;
    return adoptPlacement(arr, node, g, outDiv, outCon, nodes);
}

// Phase 3: for each subject of the course, all placed movable students of the course taking it are
// candidates, whatever their group. addCandidate keeps different groups in different nodes. The
// room test uses lastGroup, the group of the last placed movable student of the course in index
// order.
int Engine::displaceBySubject(NodeArray& arr, int node, int a, int b, int c, NodeArray& cands, bool restart)
{
    TreeNode& nd = arr.node(node);
    if (nd.course < 0)
        return -1;
    StrategyState& state = phase3;
    if (restart) {
        state.position = 0;
        state.resetRoomTest();
    }
    int outDiv[kSlots + 1];
    int outCon[kSlots + 1];
    int nodes = 0;
    bool found = false;
    int s = state.position;
    int groupTested = -1;
    for (; s < courseSubjectCount; ++s) {
        if (subjectWork[s].course != nd.course)
            continue;
        resetCandidates(cands);
        nodes = 0;
        int lastGroup = -1;
        for (int i = 0; i < studentCount; ++i) {
            const StudentRecord& st = students[i];
            if (st.course != nd.course || st.fixed || st.group < 0)
                continue;
            lastGroup = st.group;
            bool takes = false;
            for (const Entry& e : st.entries)
                if (e.subject == s) {
                    takes = true;
                    break;
                }
            if (takes)
                nodes = addCandidate(i, cands, 1);
        }
        if (nodes > 0 &&
            tryPlacementInGroup(arr, node, cands, lastGroup, nd.course, state, outDiv, outCon, a, b, c)) {
            found = true;
            groupTested = lastGroup;
            break;
        }
        state.resetRoomTest();
    }
    state.position = s;
    if (!found)
        return -1;
    return adoptPlacement(arr, node, groupTested, outDiv, outCon, nodes);
}

} // namespace tarvel::organiser::detail
