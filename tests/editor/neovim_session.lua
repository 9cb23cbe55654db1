-- Neovim's own language client against redattore, on the demo story: run by
-- ctest as nvim --headless -n -u NONE -c "luafile THIS" in the story's dat/
-- folder, with REDATTORE naming the program. Nothing is saved. Exits 0 when
-- every step answered as it should, 1 (with the reason) otherwise.
local function fail(why)
  io.stderr:write("neovim_session: " .. why .. "\n")
  vim.cmd("cquit 1")
end

local client = vim.lsp.start_client({ name = "redattore", cmd = { os.getenv("REDATTORE") }, root_dir = vim.fn.getcwd() })
if not client then fail("the server did not start") end
vim.cmd("edit 01-soglia.txt")
vim.lsp.buf_attach_client(0, client)
local bufnr = vim.api.nvim_get_current_buf()

-- Typed into an error: a jump to a paragraph that does not exist.
vim.api.nvim_buf_set_lines(bufnr, 0, 0, false, { "^j099" })
if not vim.wait(5000, function() return #vim.diagnostic.get(bufnr) > 0 end, 20) then fail("no diagnostics after the edit") end
local first = vim.diagnostic.get(bufnr)[1]
if first.lnum ~= 0 or first.col ~= 2 or not first.message:find("il paragrafo 99 non esiste", 1, true) then
  fail("unexpected diagnostic " .. vim.inspect(first))
end

local function ask(method, line, character)
  local params = { textDocument = { uri = vim.uri_from_bufnr(bufnr) }, position = { line = line, character = character } }
  local answers = vim.lsp.buf_request_sync(bufnr, method, params, 5000)
  for _, answer in pairs(answers or {}) do return answer.result end
  fail("no answer to " .. method)
end

local hover = ask("textDocument/hover", 0, 1)
if not hover or hover.contents.value ~= "^jPPP: salta al paragrafo PPP." then fail("hover: " .. vim.inspect(hover)) end

-- Mended: the diagnostics go.
vim.api.nvim_buf_set_lines(bufnr, 0, 1, false, {})
if not vim.wait(5000, function() return #vim.diagnostic.get(bufnr) == 0 end, 20) then fail("the diagnostics stayed") end

-- The first choice's first option leads to the file of its paragraph.
local lines = vim.api.nvim_buf_get_lines(bufnr, 0, -1, false)
for number, text in ipairs(lines) do
  local at = text:find("^s", 1, true)
  if at then
    local target = tonumber(text:sub(at + 3, at + 5))
    local location = ask("textDocument/definition", number - 1, at + 3)
    if location == nil then fail("no definition") end
    if location[1] then location = location[1] end
    local file = vim.uri_to_fname(location.uri)
    if not file:match(string.format("/%02d%%-[^/]*%%.txt$", target)) then fail("definition went to " .. file) end
    io.stdout:write("neovim_session: diagnostics, hover and definition answered\n")
    vim.cmd("qall!")
    return
  end
end
fail("no choice in 01-soglia.txt")
