-- The example Neovim configuration alone, with the script's syntax, from a
-- folder that is not the story's: run by ctest as nvim --headless -n -u
-- editor/vim/example-init.lua -c "luafile THIS", with STORY the demo's dat/
-- folder and redattore on the PATH. Nothing is saved.
local function fail(why)
  io.stderr:write("neovim_config: " .. why .. "\n")
  vim.cmd("cquit 1")
end

vim.cmd("edit " .. os.getenv("STORY") .. "/01-soglia.txt")
local bufnr = vim.api.nvim_get_current_buf()
if vim.bo.filetype ~= "talewise" then fail("filetype " .. vim.bo.filetype) end

-- Highlighting: the choice, a value test's end, plain text.
local function groupAt(line, column) return vim.fn.synIDattr(vim.fn.synID(line, column, 1), "name") end
local lines = vim.api.nvim_buf_get_lines(bufnr, 0, -1, false)
local checked = 0
for number, text in ipairs(lines) do
  local choice = text:find("^s", 1, true)
  if choice then
    if groupAt(number, choice + 3) ~= "talewiseFlow" then fail("the choice is " .. groupAt(number, choice + 3)) end
    checked = checked + 1
  end
end
if groupAt(1, 1) ~= "talewiseTest" then fail("the first visit's test is " .. groupAt(1, 1)) end
for number, text in ipairs(lines) do
  if text:match("^%a") then
    if groupAt(number, 1) ~= "" then fail("plain text is " .. groupAt(number, 1)) end
    break
  end
end
if checked == 0 then fail("no choice in 01-soglia.txt") end

-- Every command of the script's table is known to the syntax (the section
-- ends "^~" and "^@" too); a "^" before another letter is marked.
local samples = vim.fn.readfile(os.getenv("GRAMMAR_LINES"))
if #samples < 25 then fail("only " .. #samples .. " sample lines") end
local original = vim.api.nvim_buf_get_lines(bufnr, 0, -1, false)
vim.api.nvim_buf_set_lines(bufnr, 0, -1, false, samples)
vim.cmd("syntax sync fromstart")
for number, text in ipairs(samples) do
  local unknown = groupAt(number, 1) == "talewiseUnknown"
  if unknown ~= (number == #samples) then fail("the syntax takes " .. text .. " as " .. groupAt(number, 1)) end
end
vim.api.nvim_buf_set_lines(bufnr, 0, -1, false, original)

-- The server was started for the story, and checks what is typed.
vim.api.nvim_buf_set_lines(bufnr, 0, 0, false, { "^j099" })
if groupAt(1, 1) ~= "talewiseFlow" then fail("the jump is " .. groupAt(1, 1)) end
if not vim.wait(5000, function() return #vim.diagnostic.get(bufnr) > 0 end, 20) then fail("no diagnostics") end
io.stdout:write("neovim_config: syntax and server on the story's paragraphs\n")
vim.cmd("qall!")
